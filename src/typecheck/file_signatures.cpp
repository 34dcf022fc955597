#include "typecheck/file_signatures.h"

#include <algorithm>
#include <map>

#include "platform/text.h"

namespace {

using namespace std::string_view_literals;

// String literals with "sv" keep their zero bytes.
const SignaturePattern kOle{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv};
const SignaturePattern kZip{"PK\x03\x04"sv};
const SignaturePattern kSqlite{"SQLite format 3\0"sv};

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
      {L"zip", {{kZip}}},
      {L"jar", {{kZip}}},
      {L"pdf", {{{"%PDF-"sv}}}},
      {L"rtf", {{{"{\\rtf"sv}}}},
      {L"png", {{{"\x89PNG\r\n\x1A\n"sv}}}},
      {L"jpg", {{{"\xFF\xD8\xFF"sv}}}},
      {L"jpeg", {{{"\xFF\xD8\xFF"sv}}}},
      {L"gif", {{{"GIF87a"sv}, {"GIF89a"sv}}}},
      // A tag first, or straight into a frame: 11 sync bits set.
      {L"mp3", {{{"ID3"sv}, {"\xFF\xE0"sv, "\xFF\xE0"sv}}}},
      {L"sqlite", {{kSqlite}}},
      // Thumbnail caches named .db are compound documents, not databases.
      {L"db", {{kSqlite, kOle}}},
  };
  return table;
}

bool Matches(const SignaturePattern& pattern, const std::uint8_t* bytes, std::size_t length) {
  if (pattern.bytes.size() > length) return false;
  for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
    const auto mask = static_cast<std::uint8_t>(pattern.mask.empty() ? 0xFF : pattern.mask[i]);
    if ((bytes[i] & mask) != (static_cast<std::uint8_t>(pattern.bytes[i]) & mask)) return false;
  }
  return true;
}

}  // namespace

std::size_t FileSignature::Length() const {
  std::size_t length = 0;
  for (const SignaturePattern& pattern : patterns) length = std::max(length, pattern.bytes.size());
  return length;
}

const FileSignature* SignatureForExtension(const std::wstring& extension) {
  const auto found = Table().find(platform::LowerAscii(extension));
  return found == Table().end() ? nullptr : &found->second;
}

bool CarriesSignature(const FileSignature& signature, const std::uint8_t* bytes, std::size_t length) {
  return std::any_of(signature.patterns.begin(), signature.patterns.end(),
                     [&](const SignaturePattern& pattern) { return Matches(pattern, bytes, length); });
}
