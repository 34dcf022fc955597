// The type check on its own: what a wrong key of each kind makes of real
// content must be refused, what real files look like must pass.
#include "cleaner/type_check.h"

#include <gtest/gtest.h>

#include <random>

#include "support/sample_documents.h"

namespace {

// Shows the check `plain` as one decrypted chunk that decrypted to `output`.
TypeVerdict Verdict(const std::wstring& name, const std::string& plain, const std::string& output) {
  TypeCheck check(name, output.size());
  check.SeeInput(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), true);
  return check.SeeOutput(reinterpret_cast<const std::uint8_t*>(output.data()));
}

// A wrong XOR key leaves the plaintext XORed with the 16-byte difference of the keys.
std::string XorPattern(std::string bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::uint8_t pattern[16];
  for (std::uint8_t& byte : pattern) byte = static_cast<std::uint8_t>(random() & 0xFF);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ pattern[i % 16]);
  return bytes;
}

// A wrong block cipher key turns equal plain blocks into equal random blocks.
std::string RandomBlocks(const std::string& plain, std::size_t block, std::uint64_t seed) {
  std::string output(plain.size(), '\0');
  for (std::size_t i = 0; i < plain.size(); i += block) {
    const std::size_t end = std::min(i + block, plain.size());
    std::uint64_t state = seed;  // a hash of the block, then a generator seeded with it
    for (std::size_t j = i; j < end; ++j) state = (state ^ static_cast<std::uint8_t>(plain[j])) * 0x100000001B3u;
    for (std::size_t j = i; j < end; ++j) {
      state += 0x9E3779B97F4A7C15u;
      std::uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      output[j] = static_cast<char>((z ^ (z >> 31)) & 0xFF);
    }
  }
  return output;
}

struct Document {
  const wchar_t* name;
  std::string content;
};

std::vector<Document> Documents() {
  return {
      {L"a.doc", CompoundDocument(1)},
      {L"a.xlsx", ZipDocument(2)},
      {L"a.pdf", PdfDocument(3)},
      {L"a.sqlite", SqliteDatabase(4)},
      {L"a.doc", Prose(3000, 5)},                           // text saved as .doc
      {L"a.doc", Utf16(CyrillicProse(2000, 6))},            // UTF-16 without a mark
      {L"a.xls", std::string(600, '\0') + Prose(900, 7)},   // zero padding first
  };
}

TEST(TypeVerdictTest, RealContentPasses) {
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.content.substr(0, 4));
    EXPECT_EQ(Verdict(document.name, XorPattern(document.content, 0), document.content), TypeVerdict::Fits);
  }
}

TEST(TypeVerdictTest, WrongXorKeyIsRefusedThoughItKeepsThePlaintextsShape) {
  for (const Document& document : Documents()) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(testing::Message() << document.content.substr(0, 4) << " pattern " << seed);
      const std::string encrypted = XorPattern(document.content, 1000 + seed);
      EXPECT_EQ(Verdict(document.name, encrypted, XorPattern(encrypted, seed)), TypeVerdict::WrongKey);
    }
  }
}

TEST(TypeVerdictTest, WrongBlockCipherKeyIsRefusedThoughEqualBlocksStayEqual) {
  for (const Document& document : Documents()) {
    for (const std::size_t block : {8u, 16u}) {
      SCOPED_TRACE(testing::Message() << document.content.substr(0, 4) << " block " << block);
      const std::string encrypted = RandomBlocks(document.content, block, 1);
      EXPECT_EQ(Verdict(document.name, encrypted, RandomBlocks(encrypted, block, 2)), TypeVerdict::WrongKey);
    }
  }
}

TEST(TypeVerdictTest, RunsInBytesLeftPlainSayNothingAboutTheKey) {
  // A header of 7 plain bytes, then random output: the run that crosses into
  // the decrypted bytes is only one byte long there.
  std::string output = RandomBlocks(Prose(2000, 8), 16, 3);
  output.replace(0, 8, std::string(8, 'A'));
  TypeCheck check(L"a.doc", output.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(output.data());
  check.SeeInput(bytes, 7, false);
  EXPECT_EQ(check.SeeOutput(bytes), TypeVerdict::Fits);
  check.SeeInput(bytes + 7, output.size() - 7, true);
  EXPECT_EQ(check.SeeOutput(bytes + 7), TypeVerdict::WrongKey);
}

TEST(TypeVerdictTest, PlainInputWithItsSignatureIsNotEncrypted) {
  const std::string plain = CompoundDocument(9);
  EXPECT_EQ(Verdict(L"a.doc", plain, XorPattern(plain, 10)), TypeVerdict::NotEncrypted);
}

}  // namespace
