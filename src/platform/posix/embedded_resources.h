#pragma once
// The table of raw-data resources a build links into the program. The build
// generates the definitions (see cmake/keys.cmake); every program and test that
// looks up a resource links that generated library.
#include <cstddef>
#include <cstdint>

namespace platform {

struct EmbeddedResource {
  std::uint32_t id;
  const std::uint8_t* data;
  std::size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

}  // namespace platform
