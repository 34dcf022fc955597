/*
 * Declares an allocation interface with 32-bit sizes, and DefaultAllocator, its implementation
 * over the standard heap; the raw file's wrapper holds a DefaultAllocator as its allocator member.
 */
#pragma once
#include <cstdint>

namespace memory {
class IAllocator {
 public:
  virtual ~IAllocator() = default;
  virtual void* Allocate(std::uint32_t size) = 0;
  virtual void Free(void* pointer) = 0;
  virtual void* Reallocate(void* pointer, std::uint32_t size) = 0;
};
}  // namespace memory

// The standard heap; stateless.
class DefaultAllocator : public memory::IAllocator {
 public:
  void* Allocate(std::uint32_t size) override;
  void Free(void* pointer) override;
  void* Reallocate(void* pointer, std::uint32_t size) override;
};
