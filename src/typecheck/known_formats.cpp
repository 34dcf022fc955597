#include "typecheck/known_formats.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

struct Mark {
  std::size_t offset;
  std::string_view bytes;
};

// Every mark of a format must match. Each format is held to at least three
// fixed bytes, so that random output (a wrong key) rarely passes by chance.
using Format = std::vector<Mark>;

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      // Office and documents
      {{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}},  // compound document, also encrypted xlsx/docx
      {{0, "PK\x03\x04"sv}},
      {{0, "PK\x05\x06"sv}},  // an empty zip is only its end record
      {{0, "PK\x07\x08"sv}},
      {{0, "{\\rtf"sv}},
      {{0, "\x9B\xA5\x21\x00"sv}},  // Word 1
      {{0, "\xDB\xA5\x2D\x00"sv}},  // Word 2
      {{0, "\x09\x00\x04\x00"sv}},  // BIFF2 first record
      {{0, "\x09\x02\x06\x00"sv}},  // BIFF3
      {{0, "\x09\x04\x06\x00"sv}},  // BIFF4
      {{0, "\xFFWPC"sv}},
      {{0, "AT&TFORM"sv}},
      {{0, "ITSF"sv}},
      {{0, "!BDN"sv}},
      {{0, "%!PS"sv}},
      {{0, "L\0\0\0\x01\x14\x02\0"sv}},  // shell link
      {{0, "regf"sv}},
      // Archives
      {{0, "7z\xBC\xAF\x27\x1C"sv}},
      {{0, "Rar!\x1A\x07"sv}},
      {{0, "\x1F\x8B\x08"sv}},
      {{0, "BZh"sv}},
      {{0, "\xFD" "7zXZ\0"sv}},
      {{0, "MSCF\0\0\0\0"sv}},
      {{0, "\x28\xB5\x2F\xFD"sv}},
      {{0, "LZIP"sv}},
      {{257, "ustar"sv}},
      // Images
      {{0, "\x89PNG\r\n\x1A\n"sv}},
      {{0, "\xFF\xD8\xFF"sv}},
      {{0, "GIF87a"sv}},
      {{0, "GIF89a"sv}},
      {{0, "BM"sv}, {6, "\0\0\0\0"sv}},  // the reserved words are zero
      {{0, "II*\0"sv}},
      {{0, "MM\0*"sv}},
      {{0, "\0\0\x01\0"sv}},  // icon
      {{0, "8BPS"sv}},
      {{0, "\0\0\0\x0CjP  "sv}},
      {{0, "\xD7\xCD\xC6\x9A"sv}},  // placeable metafile
      {{40, " EMF"sv}},
      // Audio and video; RIFF and FORM wrap WAVE, AVI, WebP, AIFF and more.
      {{0, "RIFF"sv}},
      {{0, "RIFX"sv}},
      {{0, "FORM"sv}},
      {{0, "ID3"sv}},
      {{0, "OggS"sv}},
      {{0, "fLaC"sv}},
      {{0, "MThd"sv}},
      {{0, "#!AMR"sv}},
      {{0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv}},  // ASF: wma, wmv
      {{0, "\x1A\x45\xDF\xA3"sv}},                  // Matroska, WebM
      {{0, "FLV\x01"sv}},
      {{0, "\0\0\x01\xBA"sv}},  // MPEG program stream
      {{0, "\0\0\x01\xB3"sv}},
      {{4, "ftyp"sv}},  // MP4, M4A, MOV, HEIC, AVIF
      {{4, "moov"sv}},
      {{4, "mdat"sv}},
      {{4, "wide"sv}},
      {{4, "free"sv}},
      // Databases
      {{0, "SQLite format 3\0"sv}},
      {{12, "\x62\x31\x05\x00"sv}},  // Berkeley DB btree, hash, queue, either byte order
      {{12, "\x00\x05\x31\x62"sv}},
      {{12, "\x61\x15\x06\x00"sv}},
      {{12, "\x00\x06\x15\x61"sv}},
      {{12, "\x53\x22\x04\x00"sv}},
      {{12, "\x00\x04\x22\x53"sv}},
      {{4, "Standard Jet DB"sv}},
      {{4, "Standard ACE DB"sv}},
      // Executables
      {{0, "\x7F" "ELF"sv}},
      {{0, "\xFE\xED\xFA\xCE"sv}},
      {{0, "\xCE\xFA\xED\xFE"sv}},
      {{0, "\xFE\xED\xFA\xCF"sv}},
      {{0, "\xCF\xFA\xED\xFE"sv}},
      {{0, "\xCA\xFE\xBA\xBE"sv}},
      {{0, "dex\n"sv}},
      {{0, "\0asm"sv}},
  };
  return formats;
}

bool MarkMatches(const Mark& mark, const std::uint8_t* bytes, std::size_t length) {
  if (mark.offset > length || mark.bytes.size() > length - mark.offset) return false;
  return std::equal(mark.bytes.begin(), mark.bytes.end(), bytes + mark.offset,
                    [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

// Readers accept "%PDF-" anywhere in the first 1024 bytes, and mail
// programs leave their header in front of it.
bool HasPdfMark(const std::uint8_t* bytes, std::size_t length) {
  const std::string_view start(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(length, 1024));
  return start.find("%PDF-"sv) != std::string_view::npos;
}

// "MZ" alone is two bytes; a Windows program also names its "PE" header.
bool IsWindowsProgram(const std::uint8_t* bytes, std::size_t length) {
  if (length < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const std::size_t pe = bytes[0x3C] | (bytes[0x3D] << 8) | (std::size_t{bytes[0x3E]} << 16) |
                         (std::size_t{bytes[0x3F]} << 24);
  return MarkMatches({pe, "PE\0\0"sv}, bytes, length);
}

}  // namespace

bool StartsLikeKnownFormat(const std::uint8_t* bytes, std::size_t length) {
  if (HasPdfMark(bytes, length) || IsWindowsProgram(bytes, length)) return true;
  return std::any_of(Formats().begin(), Formats().end(), [&](const Format& format) {
    return std::all_of(format.begin(), format.end(), [&](const Mark& mark) { return MarkMatches(mark, bytes, length); });
  });
}
