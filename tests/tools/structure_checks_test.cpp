// The structure checks that settle a recovered key's layout: under the key
// and layout used every part holds; a layout edge one step off, or a key
// off by a constant or in one byte, breaks the part that holds the edge.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "support/sample_documents.h"
#include "tools/keytool/checks/compound_checks.h"
#include "tools/keytool/checks/pdf_checks.h"
#include "tools/keytool/checks/sqlite_checks.h"
#include "tools/keytool/checks/zip_checksums.h"

namespace {

std::string LittleEndian32(std::uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}

std::string Deflated(const std::string& text) {
  uLongf length = compressBound(static_cast<uLong>(text.size()));
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
  out.resize(length);
  return out;
}

// Three objects whose streams are compressed prose.
std::string PdfWithStreams() {
  std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  for (unsigned object = 1; object <= 3; ++object) {
    const std::string data = Deflated(Prose(6000, object) + Compressed(1500, object));
    pdf += std::to_string(object) + " 0 obj\n<< /Length " + std::to_string(data.size()) +
           " /Filter /FlateDecode >>\nstream\n" + data + "\nendstream\nendobj\n";
  }
  return pdf + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

std::string LittleEndian16(std::uint16_t value) { return {static_cast<char>(value), static_cast<char>(value >> 8)}; }

// Deflated entries whose CRC and sizes follow their data, as word processors
// write them: the local headers hold zeros there.
std::string ZipWithDescriptors() {
  std::string archive;
  std::string directory;
  for (std::uint16_t part = 0; part < 4; ++part) {
    const std::string name = "part" + std::to_string(part) + ".xml";
    const std::string text = Prose(3000, part);
    const std::string zlib = Deflated(text);
    const std::string data = zlib.substr(2, zlib.size() - 6);  // raw deflate: no zlib header or checksum
    const std::uint32_t crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    const std::string common =
        LittleEndian16(20) + LittleEndian16(0x08) + LittleEndian16(8) + LittleEndian32(0x5D8CA73D);
    const std::string sizes = LittleEndian32(crc) + LittleEndian32(static_cast<std::uint32_t>(data.size())) +
                              LittleEndian32(static_cast<std::uint32_t>(text.size()));
    const std::string lengths = LittleEndian16(static_cast<std::uint16_t>(name.size())) + LittleEndian16(0);
    directory += "PK\x01\x02" + LittleEndian16(20) + common + sizes + lengths + std::string(6, '\0') +
                 LittleEndian32(0) + LittleEndian32(static_cast<std::uint32_t>(archive.size())) + name;
    archive += "PK\x03\x04" + common + std::string(12, '\0') + lengths + name + data + "PK\x07\x08" + sizes;
  }
  const auto start = static_cast<std::uint32_t>(archive.size());
  return archive + directory + "PK\x05\x06" + LittleEndian32(0) + LittleEndian16(4) + LittleEndian16(4) +
         LittleEndian32(static_cast<std::uint32_t>(directory.size())) + LittleEndian32(start) + LittleEndian16(0);
}

// A compound file of 120 sectors of one stream, chained one after another
// in the allocation table, which sector 0 holds.
std::string CompoundWithChain() {
  constexpr std::uint32_t kSectors = 120;  // one table sector holds 128 entries
  std::string header = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0');
  header += std::string("\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00", 10) + std::string(10, '\0') + LittleEndian32(1);
  header.resize(56, '\0');
  header += LittleEndian32(0x1000);
  header.resize(76, '\0');
  header += LittleEndian32(0);
  header.resize(512, '\xFF');
  std::string table = LittleEndian32(0xFFFFFFFD);
  for (std::uint32_t sector = 1; sector + 1 < kSectors; ++sector) table += LittleEndian32(sector + 1);
  table += LittleEndian32(0xFFFFFFFE);
  table.resize(512, '\xFF');
  return header + table + Prose(512 * (kSectors - 1), 7);
}

struct Choice {
  const char* what;
  std::int64_t headerStep;
  std::int64_t endStep;
  std::uint8_t shift;
  int offByteAt;  // -1 for none
};

struct CheckCase {
  const char* name;
  std::string (*make)();
  CheckedParts (*count)(FileBytes, const PhaseKey&, const XorLayout&, std::uint64_t);
  std::uint64_t header;
  std::uint64_t end;
};

class StructureCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(StructureCheckTest, HoldsUnderTheLayoutUsedAndBreaksOneStepOff) {
  const CheckCase& check = GetParam();
  const std::string plain = check.make();
  ASSERT_LT(check.end, plain.size());
  std::mt19937 random(27);
  PhaseKey key;
  for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(random() | 1);
  std::vector<std::uint8_t> file(plain.begin(), plain.end());
  for (std::uint64_t p = check.header; p < check.end; ++p) file[p] ^= key[p % 16];

  const XorLayout used{check.header, check.end, false};
  const std::uint64_t through = file.size();
  const CheckedParts all = check.count(file, key, used, through);
  EXPECT_GE(all.holding, 2u);
  EXPECT_FALSE(all.broken);

  const Choice wrong[] = {{"header a byte early", -1, 0, 0, -1},   {"header a byte late", 1, 0, 0, -1},
                          {"end 4 bytes early", 0, -4, 0, -1},     {"end 4 bytes late", 0, 4, 0, -1},
                          {"key XORed with 0x20", 0, 0, 0x20, -1}, {"one key byte off", 0, 0, 0, 8}};
  for (const Choice& choice : wrong) {
    PhaseKey other = key;
    for (std::uint8_t& b : other) b ^= choice.shift;
    if (choice.offByteAt >= 0) other[static_cast<std::size_t>(choice.offByteAt)] ^= 0x01;
    const XorLayout layout{check.header + choice.headerStep, check.end + choice.endStep, false};
    const CheckedParts parts = check.count(file, other, layout, through);
    EXPECT_TRUE(parts.broken) << choice.what;
    EXPECT_LT(parts.holding, all.holding) << choice.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Checks, StructureCheckTest,
                         testing::Values(CheckCase{"Pdf", PdfWithStreams, PdfStreamsThatHold, 301, 7001},
                                         // Both edges inside local headers' sizes, which the CRCs do not cover.
                                         CheckCase{"ZipSizesAfterData", ZipWithDescriptors, ZipEntriesThatHold, 15,
                                                   779},
                                         CheckCase{"Compound", CompoundWithChain, CompoundPartsThatHold, 600, 900},
                                         // The header inside the first page's cell count, the end inside
                                         // the second page's cell pointers.
                                         CheckCase{"Sqlite", [] { return SqliteDatabase(std::size_t{40000}, 3); },
                                                   SqlitePagesThatHold, 104, 4108}),
                         [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(StructureCheckTest, RandomBytesHoldNothing) {
  std::vector<std::uint8_t> noise(64 * 1024);
  std::mt19937 random(5);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
  const PhaseKey key{};
  const XorLayout layout{0, noise.size(), false};
  for (auto count : {PdfStreamsThatHold, CompoundPartsThatHold, SqlitePagesThatHold}) {
    EXPECT_EQ(count(noise, key, layout, noise.size()).holding, 0u);
  }
}

// A header inside the database header's page count garbles only the count;
// every page holds alike. Where the header says the count is current, it
// holds under the header used alone; where it says not, or the file read
// ends short of the pages counted, it settles nothing and breaks nothing.
TEST(StructureCheckTest, SqliteHeaderTellsAHeaderInsideItsPageCount) {
  constexpr std::uint64_t kPages = 10;
  std::string plain = SqliteDatabase(std::size_t{kPages * 4096}, 3);
  plain.replace(28, 4, std::string{0, 0, 0, static_cast<char>(kPages)});
  const std::string notCurrent = plain;
  plain.replace(92, 4, plain.substr(24, 4));  // valid for this change
  std::mt19937 random(27);
  PhaseKey key;
  for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(random() | 1);
  struct Case {
    const char* what;
    std::string plain;
    std::size_t read;
    bool tells;
  };
  const Case cases[] = {{"current", plain, plain.size(), true},
                        {"not current", notCurrent, notCurrent.size(), false},
                        {"read short", plain, plain.size() - 4096, false}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file(c.plain.begin(), c.plain.begin() + static_cast<std::ptrdiff_t>(c.read));
    constexpr std::uint64_t kHeader = 30;
    constexpr std::uint64_t kEnd = 4108;
    for (std::uint64_t p = kHeader; p < kEnd; ++p) file[p] ^= key[p % 16];
    const CheckedParts used = SqlitePagesThatHold(file, key, {kHeader, kEnd, false}, file.size());
    EXPECT_FALSE(used.broken) << c.what;
    for (const std::uint64_t header : {28, 29, 31, 32}) {
      const CheckedParts off = SqlitePagesThatHold(file, key, {header, kEnd, false}, file.size());
      EXPECT_FALSE(off.broken) << c.what << header;
      EXPECT_EQ(off.holding + (c.tells ? 1 : 0), used.holding) << c.what << header;
    }
  }
}

// A header edge among a compound file's fixed header fields garbles one of
// them, and nothing else a check reads: the file then holds no part, where
// under the header used it holds both.
TEST(StructureCheckTest, CompoundFixedFieldsTellAHeaderAmongThem) {
  const std::string plain = CompoundWithChain();
  std::mt19937 random(27);
  PhaseKey key;
  for (std::uint8_t& b : key) b = static_cast<std::uint8_t>(random() | 1);
  constexpr std::uint64_t kEnd = 900;
  // In the class id, the major version, the byte order mark, the mini
  // sector shift, the reserved bytes, the directory sector count and the
  // mini stream cutoff.
  for (const std::uint64_t header : {9, 27, 29, 33, 37, 43, 58}) {
    std::vector<std::uint8_t> file(plain.begin(), plain.end());
    for (std::uint64_t p = header; p < kEnd; ++p) file[p] ^= key[p % 16];
    EXPECT_EQ(CompoundPartsThatHold(file, key, {header, kEnd, false}, file.size()).holding, 2u) << header;
    for (const std::uint64_t off : {header - 1, header + 1}) {
      EXPECT_EQ(CompoundPartsThatHold(file, key, {off, kEnd, false}, file.size()).holding, 0u)
          << header << " read as " << off;
    }
  }
}

}  // namespace
