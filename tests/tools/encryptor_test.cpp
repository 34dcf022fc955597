// The key tool's encrypt mode must be the exact inverse of cleaning: decrypting
// with the cleaner's chunk rules gives the plain file back byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "cleaner/chunk_plan.h"
#include "crypto/cipher.h"
#include "crypto/key_container.h"
#include "crypto/key_scrambling.h"
#include "crypto/key_variant.h"
#include "support/cleaning_fixture.h"
#include "support/process_runner.h"
#include "support/run_log_capture.h"
#include "support/temp_dir.h"

namespace {

constexpr std::uint32_t kChunk = 1000000;

KeyRecord LoadKey(const TempDir& dir, int number) {
  const std::string keyFile = (dir / "decoder.keys").string();
  EXPECT_EQ(RunKeytool({"keyfile", KeyList().string(), std::to_string(number), keyFile}).exitCode, 0);
  const std::string bytes = ReadBytes(keyFile);
  std::vector<std::uint8_t> body(bytes.begin(), bytes.end());
  UnscrambleKeyData(body.data(), body.size());
  KeyRecord record;
  EXPECT_TRUE(ParseKeyRecord(record, body.data(), body.size()));
  return record;
}

// Decrypts as the cleaner does, on the cleaner's chunk plan.
bool CleanerDecrypt(std::string& file, const KeyRecord& key) {
  if (key.headerLength > file.size()) return true;  // the cleaner refuses such a file
  std::uint64_t position = 0;
  for (ChunkPlan plan(file.size(), key.headerLength, key.regionLength, key.mode, key.blockSize, kChunk);
       !plan.Done();) {
    const Chunk chunk = plan.Next();
    auto* data = reinterpret_cast<std::uint8_t*>(file.data() + position);
    if (chunk.decrypted && !DecryptBuffer(data, static_cast<std::uint32_t>(chunk.length), key)) return false;
    position += chunk.length;
    plan.Advance(chunk);
  }
  return true;
}

struct Case {
  int key;
  std::size_t size;
  const char* name;      // UTF-8 file name, the first character seeds Tea keys
  std::uint8_t seed;     // its Windows-1252 byte
};

const Case kCases[] = {
    {0, 10000, "a.doc", 'a'},                  // xor, header 0, whole
    {0, 5003, "b.doc", 'b'},                   // xor, short file: the last 3 bytes too
    {2, 37 + 1000005 + 100, "c.xls", 'c'},     // xor, whole: last chunk of 5 cut to 4
    {2, 600001, "d.xls", 'd'},                 // xor, short, header 37
    {5, 1100000, "\xC3\x89t\xC3\xA9.doc", 0xC9},  // tea "Été": last chunk of 5 cut to 0
    {6, 2500000, "\xC3\xBF.bin", 0xFF},        // tea "ÿ", header 3, two full chunks
    {7, 5000, "\xCE\xA9mega.txt", '?'},        // tea "Ωmega": no Windows-1252 form
    {7, 5000, "a\\b.txt", 'a'},                // a backslash is an ordinary character
    {4, 4099, "0.dat", '0'},                   // tea, header 0, region cut to 4096
    {9, 100 + 1000000, "e.pdf", 'e'},          // aes128, header 100, exactly one chunk
    {13, 1000010, "f.pdf", 'f'},               // aes192: last chunk of 1 cut to 0
    {11, 40000, "g.pdf", 'g'},                 // aes256, short file, header 7
    {12, 3000, "h.pdf", 'h'},                  // file shorter than its header: unchanged
};

TEST(EncryptorTest, CleanerChunkRulesRestoreEveryFileExactly) {
  RunLogCapture log;
  TempDir dir;
  for (const Case& c : kCases) {
    KeyRecord key = LoadKey(dir, c.key);
    const std::string plain = PlainContent(c.size, static_cast<unsigned>(c.key * 131 + c.size), false);
    WriteBytes(dir / "plain", plain);
    std::filesystem::create_directories(dir / "sub");
    const std::string target = (dir / "sub" / c.name).string();
    const ProcessResult run = RunKeytool({"encrypt", KeyList().string(), std::to_string(c.key), (dir / "plain").string(), target});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string output = target + "." + std::string(key.name.begin(), key.name.end());
    std::string file = ReadBytes(output);
    ASSERT_EQ(file.size(), plain.size()) << output;
    EXPECT_EQ(file.substr(0, key.headerLength), plain.substr(0, key.headerLength)) << c.name;
    const std::uint64_t end = std::uint64_t{key.headerLength} + key.regionLength;
    if (end < c.size) {
      EXPECT_TRUE(file.substr(end) == plain.substr(end)) << c.name;
    }
    if (key.headerLength + 16 <= c.size) {
      EXPECT_NE(file, plain) << c.name;
    }

    DeriveVariant(key, c.seed);
    ASSERT_TRUE(CleanerDecrypt(file, key)) << c.name;
    EXPECT_TRUE(file == plain) << "key " << c.key << " size " << c.size << " name " << c.name;
    std::filesystem::remove(output);
  }
}

TEST(EncryptorTest, AesRegionMatchesTheOpensslCommand) {
  const std::filesystem::path openssl = "/usr/bin/openssl";
  if (!std::filesystem::exists(openssl)) GTEST_SKIP() << "no openssl command";
  TempDir dir;
  const std::string plain = PlainContent(20000, 5, false);
  WriteBytes(dir / "plain", plain);
  WriteBytes(dir / "region", plain.substr(0, 16384));  // key 8: header 0, region 16384
  ASSERT_EQ(RunKeytool({"encrypt", KeyList().string(), "8", (dir / "plain").string(), (dir / "x.doc").string()}).exitCode, 0);
  ProcessOptions options;
  options.executable = openssl;
  const ProcessResult run = RunProcess({"enc", "-aes-128-ecb", "-nopad", "-K", "000102030405060708090a0b0c0d0e0f", "-in",
                                        (dir / "region").string(), "-out", (dir / "expected").string()},
                                       options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string file = ReadBytes(dir / "x.doc.aesx");
  EXPECT_TRUE(file.substr(0, 16384) == ReadBytes(dir / "expected"));
  EXPECT_TRUE(file.substr(16384) == plain.substr(16384));
}

TEST(EncryptorTest, TeaVariantDependsOnTheFirstCharacter) {
  RunLogCapture log;
  TempDir dir;
  const std::string plain = PlainContent(6000, 9, false);
  WriteBytes(dir / "plain", plain);
  for (const char* name : {"Apple", "Bpple"}) {
    ASSERT_EQ(RunKeytool({"encrypt", KeyList().string(), "4", (dir / "plain").string(), (dir / name).string()}).exitCode, 0);
  }
  EXPECT_NE(ReadBytes(dir / "Apple.tmq"), ReadBytes(dir / "Bpple.tmq"));
}

}  // namespace
