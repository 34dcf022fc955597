/*
 * Finds a raw-data resource by numeric id in the executable's own module and returns a view of its
 * bytes, or nothing when the resource is absent or cannot be loaded.
 */
#include <windows.h>

#include "platform/resource.h"

namespace platform {

std::optional<std::span<const std::uint8_t>> FindRawResource(std::uint32_t id) {
  HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (found == nullptr) return std::nullopt;
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  const void* bytes = loaded == nullptr ? nullptr : ::LockResource(loaded);
  if (bytes == nullptr) return std::nullopt;
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), ::SizeofResource(nullptr, found));
}

}  // namespace platform
