/*
 * Maps file extensions to the byte patterns their files start with, and tests a buffer against
 * them. The table is built once, on first use. SignatureForExtension lowers the extension, looks
 * it up and returns a pointer into that table. Length, PatternMatches and CarriesSignature then
 * work with that pointer on a file's first bytes. RealFilesMayLookRandom names the types for which
 * a missing signature says nothing.
 */
#include "typecheck/file_signatures.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/text.h"

namespace {

using namespace std::string_view_literals;

// String literals with "sv" keep their zero bytes.
const SignaturePattern kOle{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv};
const SignaturePattern kZip{"PK\x03\x04"sv};
const SignaturePattern kSqlite{"SQLite format 3\0"sv};
const SignaturePattern kId3{"ID3"sv};
const FileSignature kGzip{{{"\x1F\x8B\x08"sv}}};
const FileSignature kOgg{{{"OggS"sv}}};
const FileSignature kTiff{{{"II*\0"sv}, {"MM\0*"sv}, {"II+\0"sv}, {"MM\0+"sv}}};  // classic and big
const FileSignature kMatroska{{{"\x1A\x45\xDF\xA3"sv}}};

// A RIFF file names its form after the chunk's 4-byte size.
constexpr std::string_view kRiffMask = "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF"sv;

// QuickTime and ISO media files name their first box at offset 4, after its
// size: the file type, or in older movies the movie, its data or padding.
const FileSignature kIsoMedia{{{.bytes = "ftyp"sv, .offset = 4},
                               {.bytes = "moov"sv, .offset = 4},
                               {.bytes = "mdat"sv, .offset = 4},
                               {.bytes = "wide"sv, .offset = 4},
                               {.bytes = "free"sv, .offset = 4},
                               {.bytes = "skip"sv, .offset = 4}}};

// Built on the first call and kept for the program's life, so the pointers SignatureForExtension
// returns stay valid.
const std::map<std::wstring, FileSignature>& Table() {
  static const std::map<std::wstring, FileSignature> table = {
      {L"doc", {{kOle}}},
      {L"xls", {{kOle}}},
      {L"ppt", {{kOle}}},
      {L"docx", {{kZip}}},
      {L"xlsx", {{kZip}}},
      {L"pptx", {{kZip}}},
      {L"odt", {{kZip}}},
      {L"ods", {{kZip}}},
      {L"odp", {{kZip}}},
      {L"odg", {{kZip}}},
      {L"epub", {{kZip}}},
      {L"apk", {{kZip}}},
      {L"zip", {{kZip}}},
      {L"jar", {{kZip}}},
      {L"gz", kGzip},
      {L"tgz", kGzip},
      {L"xz", {{{"\xFD" "7zXZ\0"sv}}}},
      {L"bz2", {{{"BZh1"sv, "\xFF\xFF\xFF\xF0"sv}}}},  // the block size, '1' to '9'
      {L"7z", {{{"7z\xBC\xAF\x27\x1C"sv}}}},
      {L"rar", {{{"Rar!\x1A\x07"sv}}}},
      {L"pdf", {{{"%PDF-"sv}}}},
      {L"rtf", {{{"{\\rtf"sv}}}},
      {L"png", {{{"\x89PNG\r\n\x1A\n"sv}}}},
      {L"jpg", {{{"\xFF\xD8\xFF"sv}}}},
      {L"jpeg", {{{"\xFF\xD8\xFF"sv}}}},
      {L"gif", {{{"GIF87a"sv}, {"GIF89a"sv}}}},
      {L"bmp", {{{"BM"sv}}}},
      {L"tif", kTiff},
      {L"tiff", kTiff},
      {L"psd", {{{"8BPS"sv}}}},
      {L"webp", {{{"RIFF\0\0\0\0WEBP"sv, kRiffMask}}}},
      {L"wav", {{{"RIFF\0\0\0\0WAVE"sv, kRiffMask}, {"RF64\0\0\0\0WAVE"sv, kRiffMask}}}},
      {L"avi", {{{"RIFF\0\0\0\0AVI "sv, kRiffMask}}}},
      // A tag first, or straight into a frame: 11 sync bits set.
      {L"mp3", {{kId3, {"\xFF\xE0"sv, "\xFF\xE0"sv}}}},
      {L"flac", {{{"fLaC"sv}, kId3}}},
      {L"ogg", kOgg},
      {L"oga", kOgg},
      {L"ogv", kOgg},
      {L"opus", kOgg},
      {L"mp4", kIsoMedia},
      {L"m4a", kIsoMedia},
      {L"m4v", kIsoMedia},
      {L"mov", kIsoMedia},
      {L"3gp", kIsoMedia},
      {L"mkv", kMatroska},
      {L"webm", kMatroska},
      {L"sqlite", {{kSqlite}}},
      // Thumbnail caches named .db are compound documents, not databases.
      {L"db", {{kSqlite, kOle}}},
  };
  return table;
}

}  // namespace

// The furthest end of any pattern. For the media signature every pattern is 4 bytes at offset 4,
// so 8; for WebP the 12-byte RIFF pattern gives 12. A signature with no patterns needs 0.
std::size_t FileSignature::Length() const {
  std::size_t length = 0;
  for (const SignaturePattern& pattern : patterns) length = std::max(length, pattern.offset + pattern.bytes.size());
  return length;
}

const FileSignature* SignatureForExtension(const std::wstring& extension) {
  // Only A-Z are folded, so "PDF" finds the "pdf" entry.
  const auto found = Table().find(platform::LowerAscii(extension));
  return found == Table().end() ? nullptr : &found->second;
}

bool PatternMatches(const SignaturePattern& pattern, const std::uint8_t* bytes, std::size_t length) {
  // A buffer shorter than the pattern's end fails instead of being read past.
  if (pattern.offset + pattern.bytes.size() > length) return false;
  for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
    // A non-empty mask is indexed as far as the pattern's bytes, so it must be at least as long.
    // For bz2, the mask byte F0 on '1' (0x31) gives 0x30, and every digit '1' to '9' gives the
    // same.
    const auto mask = static_cast<std::uint8_t>(pattern.mask.empty() ? 0xFF : pattern.mask[i]);
    if ((bytes[pattern.offset + i] & mask) != (static_cast<std::uint8_t>(pattern.bytes[i]) & mask)) return false;
  }
  return true;
}

bool CarriesSignature(const FileSignature& signature, const std::uint8_t* bytes, std::size_t length) {
  // A signature with no patterns never matches.
  return std::any_of(signature.patterns.begin(), signature.patterns.end(),
                     [&](const SignaturePattern& pattern) { return PatternMatches(pattern, bytes, length); });
}

bool RealFilesMayLookRandom(const std::wstring& extension) {
  // The extension is lowered first, like the table lookup. Every other type, whether the table
  // knows it or not, returns false.
  static const std::set<std::wstring> mayLookRandom = {L"sqlite", L"db", L"mp3", L"zip"};
  return mayLookRandom.count(platform::LowerAscii(extension)) != 0;
}
