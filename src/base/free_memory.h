// Handing memory the process has freed back to the system.
#pragma once

// What the threads freed goes back to the system: the allocator would otherwise
// keep it in each thread's arena, so that a long run (rounds of a split scan, a
// caller's search after search) would keep the peak of every set of threads.
// Nothing under a sanitizer, whose allocator is not the one this trims.
void release_free_memory();
