#pragma once
// Whether bytes start like a file of any widely used format (office,
// archive, image, audio, video, document, database, executable), whatever
// its name says. Marks are checked at the offsets the formats put them.
#include <cstddef>
#include <cstdint>

// `bytes` are the first `length` bytes of a file; a mark that lies past
// them does not match.
bool StartsLikeKnownFormat(const std::uint8_t* bytes, std::size_t length);
