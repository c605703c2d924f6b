// Which vector kernels a lane routine may choose from, and what the processor has.
#pragma once

// `widest`: the widest kernel the processor runs; `avx2`: the AVX2 kernels only
// (so that a test can check both on a processor that has AVX-512).
enum class LaneSet { widest, avx2 };

bool cpu_has_avx2();
// AVX-512 with byte/word lanes and the 256-bit forms (BW and VL).
bool cpu_has_avx512bw();
