/*
 * Forwards each DefaultAllocator call unchanged to the C heap's malloc, free and realloc.
 */
#include "streams/allocator.h"

#include <cstdlib>

void* DefaultAllocator::Allocate(std::uint32_t size) { return std::malloc(size); }
void DefaultAllocator::Free(void* pointer) { std::free(pointer); }
void* DefaultAllocator::Reallocate(void* pointer, std::uint32_t size) { return std::realloc(pointer, size); }
