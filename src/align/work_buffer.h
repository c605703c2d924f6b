// Each strand's alignment work buffer.
#pragma once

struct feature;

// Allocates feature->buffer01 as n + 1 ints; returns 0.
int initialise_aligment(int n, feature* f);
