// Each strand's alignment work buffer: the rows of the banded programme.
#pragma once

constexpr int kWorkBufferInts = 0x400000;

struct WorkBuffer {
    int* buffer01 = nullptr;  // kWorkBufferInts + 1 ints
};

// Allocates f->buffer01 as n + 1 ints; returns 0.
int initialise_aligment(int n, WorkBuffer* f);
