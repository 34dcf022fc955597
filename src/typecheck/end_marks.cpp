/*
 * Finds the end mark of a file's type in the last bytes of the file. The extension picks a mark
 * kind, and each kind has its own search over the tail buffer, giving the mark's offset and length
 * within that buffer. Zip records are searched backward, the PDF mark after trailing padding, and
 * the rest at a fixed distance from the end.
 */
#include "typecheck/end_marks.h"

#include <cstring>
#include <set>
#include <string_view>

namespace {

using namespace std::string_view_literals;

enum class Mark { None, Zip, Pdf, Jpeg, Png, Id3 };

// The extension is compared as given, with no case folding, so callers pass it lowered.
Mark MarkOf(const std::wstring& extension) {
  static const std::set<std::wstring> zips = {L"zip", L"jar", L"docx", L"xlsx", L"pptx", L"odt", L"ods", L"odp"};
  if (zips.count(extension) != 0) return Mark::Zip;
  if (extension == L"pdf") return Mark::Pdf;
  if (extension == L"jpg" || extension == L"jpeg") return Mark::Jpeg;
  if (extension == L"png") return Mark::Png;
  if (extension == L"mp3") return Mark::Id3;
  return Mark::None;
}

// There is no bounds check: every caller keeps offset plus the text's size within the tail.
bool At(const std::uint8_t* bytes, std::size_t offset, std::string_view text) {
  return std::memcmp(bytes + offset, text.data(), text.size()) == 0;
}

// The end record is 22 bytes and a comment whose length it gives; nothing follows.
std::optional<MarkPlace> ZipEnd(const std::uint8_t* tail, std::size_t length) {
  constexpr std::size_t kRecord = 22;
  // The search starts at length - 22, the last place a whole record fits, and moves toward the
  // start; a tail shorter than 22 bytes is never searched.
  for (std::size_t at = length >= kRecord ? length - kRecord + 1 : 0; at-- > 0;) {
    if (!At(tail, at, "PK\x05\x06"sv)) continue;
    const std::size_t comment = tail[at + 20] | static_cast<std::size_t>(tail[at + 21]) << 8;
    // The comment length is little-endian at bytes 20 and 21. With 4096 bytes and no comment, a
    // record at 4074 ends at 4074 + 22 = 4096 and is taken.
    if (at + kRecord + comment == length) return MarkPlace{at, kRecord};
  }
  return std::nullopt;
}

// "%%EOF" with nothing but line ends and spaces after it.
std::optional<MarkPlace> PdfEnd(const std::uint8_t* tail, std::size_t length) {
  std::size_t end = length;
  // Zero bytes are stripped too, as padding after the mark.
  while (end > 0 && (tail[end - 1] == '\r' || tail[end - 1] == '\n' || tail[end - 1] == ' ' || tail[end - 1] == 0)) {
    --end;
  }
  if (end < 5 || !At(tail, end - 5, "%%EOF"sv)) return std::nullopt;
  return MarkPlace{end - 5, 5};
}

std::optional<MarkPlace> Fixed(const std::uint8_t* tail, std::size_t length, std::size_t fromEnd,
                               std::string_view mark) {
  if (length < fromEnd || !At(tail, length - fromEnd, mark)) return std::nullopt;
  return MarkPlace{length - fromEnd, mark.size()};
}

}  // namespace

bool HasEndMark(const std::wstring& extension) { return MarkOf(extension) != Mark::None; }

std::optional<MarkPlace> FindEndMark(const std::wstring& extension, const std::uint8_t* tail, std::size_t length) {
  switch (MarkOf(extension)) {
    case Mark::Zip: return ZipEnd(tail, length);
    case Mark::Pdf: return PdfEnd(tail, length);
    case Mark::Jpeg: return Fixed(tail, length, 2, "\xFF\xD9"sv);
    case Mark::Png: return Fixed(tail, length, 12, "\0\0\0\0IEND\xAE\x42\x60\x82"sv);
    case Mark::Id3: return Fixed(tail, length, 128, "TAG"sv);
    case Mark::None: break;
  }
  return std::nullopt;
}
