/*
 * Builds a row-pointer table and its elements in a single malloc block, so one free releases both.
 */
#include "base/directtable.h"

#include <cstdint>
#include <cstdlib>

#include "base/messages.h"

template <typename T>
static T** make_table(int rows, int cols) {
    if (rows < 0 || cols < 0) alloc_error("itable", "int_directtable");
    size_t head = static_cast<size_t>(rows) * sizeof(T*);
    // Rounds the pointer area up to T's alignment: three 4-byte pointers take 12 bytes, which
    // become 16 for an 8-byte-aligned double.
    head = (head + alignof(T) - 1) / alignof(T) * alignof(T);
    size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    // A product that wrapped does not divide back to rows; zero cols is excluded to avoid dividing
    // by zero.
    if (cols != 0 && cells / static_cast<size_t>(cols) != static_cast<size_t>(rows))
        alloc_error("itable", "int_directtable");
    // The extra byte keeps an empty table's request above zero, since malloc(0) may return null.
    void* block = std::malloc(head + cells * sizeof(T) + 1);
    if (!block) alloc_error("itable", "int_directtable");
    T** rowp = static_cast<T**>(block);
    T* elems = reinterpret_cast<T*>(static_cast<char*>(block) + head);
    for (int i = 0; i < rows; ++i) rowp[i] = elems + static_cast<size_t>(i) * cols;
    return rowp;
}

int** int_directtable(int rows, int cols) { return make_table<int>(rows, cols); }
double** double_directtable(int rows, int cols) { return make_table<double>(rows, cols); }
void free_directtable(void* table) { std::free(table); }
