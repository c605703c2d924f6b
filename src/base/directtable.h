// Two-dimensional tables in one allocation: the row pointers first, then the
// rows x cols elements (row i starts at element i * cols). Released with one
// free_directtable of the returned pointer. Elements are not initialised.
#pragma once

int** int_directtable(int rows, int cols);
double** double_directtable(int rows, int cols);
void free_directtable(void* table);
