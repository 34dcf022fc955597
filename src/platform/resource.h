#pragma once
// Raw-data resources compiled into the program, looked up by number.
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// The bytes of raw-data resource `id`, read only and valid for the life of the
// process; nothing when the program carries no resource of that number.
std::optional<std::span<const std::uint8_t>> FindRawResource(std::uint32_t id);

}  // namespace platform
