/*
 * Finds a resource by scanning the embedded table in order; the first entry with a matching id is
 * returned as a span over its bytes.
 */
#include "platform/resource.h"

#include "platform/posix/embedded_resources.h"

namespace platform {

std::optional<std::span<const std::uint8_t>> FindRawResource(std::uint32_t id) {
  for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    if (kEmbeddedResources[i].id == id) return std::span<const std::uint8_t>(kEmbeddedResources[i].data, kEmbeddedResources[i].size);
  }
  return std::nullopt;
}

}  // namespace platform
