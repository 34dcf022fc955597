#pragma once
// Marks that files of some types carry at their very end: a zip archive's
// end-of-central-directory record (also the last segment of a split archive,
// which starts in the middle of compressed data), PDF's "%%EOF", JPEG's
// end-of-image marker, PNG's IEND chunk, an MP3's ID3v1 tag. Where the end of
// a file went through the cipher, its mark is as good a sign of the right key
// as the signature at its start.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// How many of a file's last bytes are looked at.
inline constexpr std::size_t kEndMarkWindow = 4096;

struct MarkPlace {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Whether files named with `extension` (lowered) have an end mark.
bool HasEndMark(const std::wstring& extension);
// Where the end mark lies in `tail`, the last `length` bytes of such a file.
std::optional<MarkPlace> FindEndMark(const std::wstring& extension, const std::uint8_t* tail, std::size_t length);
