/*
 * Picks a type's structure check by comparing the first pattern of its signature with known
 * starts, and returns null, or false, when none matches.
 */
#include "tools/keytool/checks/file_checks.h"

#include <memory>
#include <string_view>

#include "tools/keytool/checks/compound_checks.h"
#include "tools/keytool/checks/gif_checks.h"
#include "tools/keytool/checks/jpeg/jpeg_checks.h"
#include "tools/keytool/checks/pdf_checks.h"
#include "tools/keytool/checks/png_checksums.h"
#include "tools/keytool/checks/sqlite_checks.h"
#include "tools/keytool/checks/zip_checksums.h"

namespace {

// How the signatures of the checked types start.
constexpr std::string_view kPngStart = "\x89PNG\r\n\x1A\n";
constexpr std::string_view kZipStart = "PK\x03\x04";
constexpr std::string_view kPdfStart = "%PDF-";
constexpr std::string_view kCompoundStart = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kJpegStart = "\xFF\xD8\xFF";
constexpr std::string_view kGifStart = "GIF87a";
// The explicit length keeps the trailing NUL in the view; built from the literal alone, the view
// would stop before it.
constexpr std::string_view kSqliteStart{"SQLite format 3\0", 16};

// A null signature gives an empty view, which matches none of the starts above.
std::string_view StartOf(const FileSignature* signature) {
  return signature == nullptr ? std::string_view{} : signature->patterns.front().bytes;
}

}  // namespace

ChecksumCount StrongCheckOf(const FileSignature* signature) {
  const std::string_view start = StartOf(signature);
  if (start == kPngStart) return PngChunksThatHold;
  if (start == kZipStart) return ZipEntriesThatHold;
  if (start == kPdfStart) return PdfStreamsThatHold;
  if (start == kCompoundStart) return CompoundPartsThatHold;
  if (start == kSqliteStart) return SqlitePagesThatHold;
  return nullptr;
}

ChecksumCount BreakingCheckOf(const FileSignature* signature) {
  const std::string_view start = StartOf(signature);
  if (start == kJpegStart) {
    // Each call makes its own memo, shared by all copies of the returned callable, so remembered
    // scan starts and points carry over between checks of one file; JpegScanThatHolds clears the
    // memo when handed another file.
    return [memo = std::make_shared<JpegDecodingMemo>()](FileBytes file, const PhaseKey& key, const XorLayout& layout,
                                                         std::uint64_t through) {
      return JpegScanThatHolds(file, key, layout, through, *memo);
    };
  }
  if (start == kGifStart) return GifImagesThatHold;
  return nullptr;
}

bool IsZip(const FileSignature* signature) { return StartOf(signature) == kZipStart; }
