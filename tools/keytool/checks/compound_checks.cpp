#include "tools/keytool/checks/compound_checks.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint64_t kHeaderTableEntries = 109;
constexpr std::uint64_t kHeaderTableOffset = 76;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kTableSector = 0xFFFFFFFD;

// The table sectors the header lists, in its order; empty when the header
// does not read as a compound file's.
std::vector<std::uint32_t> ListedTableSectors(const DecryptedBytes& bytes, std::uint64_t sectors) {
  const std::uint32_t count = bytes.LittleEndianAt(44, 4);
  if (count == 0 || count > kHeaderTableEntries || bytes.LittleEndianAt(72, 4) != 0) return {};
  std::vector<std::uint32_t> listed;
  for (std::uint64_t i = 0; i < kHeaderTableEntries; ++i) {
    const std::uint32_t sector = bytes.LittleEndianAt(kHeaderTableOffset + 4 * i, 4);
    if (i < count && sector >= sectors) return {};
    if (i >= count && sector != kFree) return {};
    if (i < count) listed.push_back(sector);
  }
  return listed;
}

// Whether the header's fixed fields read as every compound file has them:
// a header edge among them garbles one. The class id is zero, the version
// goes with the sector size, the byte order mark is 0xFFFE, mini sectors
// are 64 bytes, streams under 4096 bytes are mini streams, and a version 3
// header counts no directory sectors.
bool FixedFieldsHold(const DecryptedBytes& bytes, std::uint32_t shift) {
  for (std::uint64_t p = 8; p < 24; ++p) {
    if (bytes[p] != 0) return false;
  }
  const std::uint32_t major = bytes.LittleEndianAt(26, 2);
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
  if (bytes.LittleEndianAt(28, 2) != 0xFFFE || bytes.LittleEndianAt(32, 2) != 6) return false;
  for (std::uint64_t p = 34; p < 40; ++p) {
    if (bytes[p] != 0) return false;
  }
  if (major == 3 && bytes.LittleEndianAt(40, 4) != 0) return false;
  return bytes.LittleEndianAt(56, 4) == 4096;
}

}  // namespace

CheckedParts CompoundPartsThatHold(FileBytes file, const PhaseKey& key, const XorLayout& layout,
                                   std::uint64_t through) {
  const DecryptedBytes bytes(file, key, layout);
  constexpr std::uint64_t kSmallestSector = 512;
  if (bytes.size() < kSmallestSector) return {};
  for (std::size_t p = 0; p < kSignature.size(); ++p) {
    if (bytes[p] != kSignature[p]) return {};
  }
  const std::uint32_t shift = bytes.LittleEndianAt(30, 2);
  if ((shift != 9 && shift != 12) || !FixedFieldsHold(bytes, shift)) return {};
  const std::uint64_t sectorSize = std::uint64_t{1} << shift;
  if (bytes.size() < sectorSize) return {};
  const std::uint64_t sectors = (bytes.size() - sectorSize + sectorSize - 1) / sectorSize;
  const std::vector<std::uint32_t> tables = ListedTableSectors(bytes, sectors);
  if (tables.empty()) return {};
  const std::uint64_t perSector = sectorSize / 4;
  std::vector<std::uint32_t> next(tables.size() * perSector, kFree);
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const std::uint64_t start = (std::uint64_t{tables[t]} + 1) * sectorSize;
    if (start + sectorSize > bytes.size()) return {1, true};
    for (std::uint64_t e = 0; e < perSector; ++e) next[t * perSector + e] = bytes.LittleEndianAt(start + 4 * e, 4);
  }
  std::vector<std::uint32_t> pointedTo(next.size(), 0);
  for (const std::uint32_t n : next) {
    if (n < next.size()) ++pointedTo[n];
  }
  const auto entryHolds = [&](std::uint64_t sector) {
    const std::uint32_t n = next[sector];
    const bool isTable = std::find(tables.begin(), tables.end(), sector) != tables.end();
    if (isTable || n == kTableSector) return isTable && n == kTableSector;
    if (n == kFree) return pointedTo[sector] == 0;
    if (sector >= sectors) return false;
    if (n == kEndOfChain) return true;
    return n < sectors && n < next.size() && n != sector && pointedTo[n] == 1 && next[n] != kFree &&
           next[n] != kTableSector;
  };
  // The header holds when it lists its table sectors; the table is one
  // part, as a wrong entry is seen only beside the one it collides with,
  // which may lie in any of its sectors.
  const std::uint64_t first = (std::uint64_t{*std::min_element(tables.begin(), tables.end())} + 1) * sectorSize;
  if (first > through) return {1, false};
  for (std::uint64_t sector = 0; sector < next.size(); ++sector) {
    if (!entryHolds(sector)) return {1, true};
  }
  return {2, false};
}
