#pragma once

#include <cstddef>

namespace velmar {

// Page allocations that remember their own size, so that they can be given
// back from the address alone (the data buffers that sources hand out).
// Page-aligned and zero-filled; nullptr for 0 bytes or when memory cannot be had.
void* PageBlockAlloc(std::size_t bytes);
// False for nullptr or an address that PageBlockAlloc did not return.
bool PageBlockFree(void* block);
// The bytes a block can hold (its pages); 0 for an address that
// PageBlockAlloc did not return.
std::size_t PageBlockCapacity(const void* block);

}  // namespace velmar
