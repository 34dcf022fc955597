// The type check on its own: what a wrong key of each kind makes of real
// content must be refused, what real files look like must pass.
#include "typecheck/type_check.h"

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
  // Mostly compressed in its first bytes: what a wrong key makes of it looks
  // as random as what the right key makes of encrypted content.
  bool random = false;
};

std::vector<Document> Documents() {
  return {
      {L"a.doc", CompoundDocument(1)},
      {L"a.xlsx", ZipDocument(2), true},
      {L"a.pdf", PdfDocument(3), true},
      {L"a.sqlite", SqliteDatabase(4)},
      {L"a.doc", Prose(3000, 5)},                           // text saved as .doc
      {L"a.doc", Utf16(CyrillicProse(2000, 6))},            // UTF-16 without a mark
      {L"a.xls", std::string(600, '\0') + Prose(900, 7)},   // zero padding first
  };
}

TEST(TypeVerdictTest, RealContentPasses) {
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.content.substr(0, 4));
    EXPECT_TRUE(Passes(Verdict(document.name, XorPattern(document.content, 0), document.content)));
  }
}

// A wrong XOR key keeps the plaintext's few values in each position of the
// key's period: evidence against the key, unless the plaintext was random.
TEST(TypeVerdictTest, WrongXorKeyIsRefusedThoughItKeepsThePlaintextsShape) {
  for (const Document& document : Documents()) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(testing::Message() << document.content.substr(0, 4) << " pattern " << seed);
      const std::string encrypted = XorPattern(document.content, 1000 + seed);
      EXPECT_EQ(Verdict(document.name, encrypted, XorPattern(encrypted, seed)),
                document.random ? TypeVerdict::NoEvidence : TypeVerdict::WrongKey);
    }
  }
}

// Equal plain blocks stay equal under a wrong block cipher key: evidence
// against it where the plaintext repeats; random output otherwise.
TEST(TypeVerdictTest, WrongBlockCipherKeyIsRefusedThoughEqualBlocksStayEqual) {
  for (const Document& document : Documents()) {
    for (const std::size_t block : {8u, 16u}) {
      SCOPED_TRACE(testing::Message() << document.content.substr(0, 4) << " block " << block);
      const std::string encrypted = RandomBlocks(document.content, block, 1);
      const TypeVerdict verdict = Verdict(document.name, encrypted, RandomBlocks(encrypted, block, 2));
      EXPECT_FALSE(Passes(verdict));
      if (document.content.find(std::string(32, '\0')) != std::string::npos) {
        EXPECT_EQ(verdict, TypeVerdict::WrongKey);
      }
    }
  }
}

// A database whose pages are encrypted by its own program: random with the
// right key as with a wrong one. Nothing in it tells them apart.
TEST(TypeVerdictTest, RandomContentGivesNoEvidenceEitherWay) {
  std::mt19937 generator(11);
  std::string random(4096, '\0');
  for (char& byte : random) byte = static_cast<char>(generator() & 0xFF);
  const std::string encrypted = RandomBlocks(random, 16, 5);
  EXPECT_EQ(Verdict(L"a.db", encrypted, random), TypeVerdict::NoEvidence);
  EXPECT_EQ(Verdict(L"a.db", encrypted, RandomBlocks(encrypted, 16, 6)), TypeVerdict::NoEvidence);
  EXPECT_EQ(Verdict(L"a.db", encrypted, XorPattern(random, 7)), TypeVerdict::NoEvidence);
}

// Stretches that recur far apart belong to the content (the end of one
// stored PNG and the header of the next archive member); only one that comes
// again a cipher block later is what a wrong key makes of a run.
TEST(TypeVerdictTest, OnlyStretchesOneBlockApartCountAgainstTheKey) {
  std::mt19937 generator(17);
  std::string random(4096, '\0');
  for (char& byte : random) byte = static_cast<char>(generator() & 0xFF);
  const std::string member("\0\0\0\0IEND\xAE\x42\x60\x82PK\x03\x04", 16);
  std::string archive = random;
  archive.replace(663, 16, member).replace(1119, 16, member);
  EXPECT_EQ(Verdict(L"a.zip", random, archive), TypeVerdict::NoEvidence);
  for (const std::size_t step : {8u, 16u}) {
    std::string periodic = random;
    for (std::size_t i = 0; i < 16 + step; ++i) periodic[2000 + i] = periodic[2000 + i % step];
    EXPECT_EQ(Verdict(L"a.zip", random, periodic), TypeVerdict::WrongKey) << step;
  }
}

// A signature of which only a byte or two came out of the cipher matches a
// wrong key now and then: it passes its own file, but confirms nothing.
TEST(TypeVerdictTest, SignatureConfirmsOnlyWhenEnoughOfItWasDecrypted) {
  const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + Prose(3000, 18);
  for (const std::size_t header : {0u, 4u, 5u, 7u}) {
    TypeCheck check(L"a.png", png.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.data());
    check.SeeInput(bytes, header, false);
    check.SeeOutput(bytes);
    check.SeeInput(bytes + header, png.size() - header, true);
    EXPECT_EQ(check.SeeOutput(bytes + header), header <= 4 ? TypeVerdict::Confirms : TypeVerdict::Fits) << header;
  }
}

// Text from old editors ends with Ctrl-Z (0x1A), sometimes padded with more.
TEST(TypeVerdictTest, TextEndingWithTheDosEndOfFileMarkIsText) {
  for (const std::string& end : {std::string("\x1A"), std::string(100, '\x1A')}) {
    const std::string text = Prose(900, 12) + end;
    EXPECT_EQ(Verdict(L"a.doc", XorPattern(text, 13), text), TypeVerdict::Fits);
  }
  const std::string inside = Prose(400, 14) + "\x1A" + Prose(400, 15);
  EXPECT_EQ(Verdict(L"a.doc", XorPattern(inside, 16), inside), TypeVerdict::WrongKey);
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
  EXPECT_FALSE(Passes(check.SeeOutput(bytes + 7)));
}

TEST(TypeVerdictTest, PlainInputWithItsSignatureIsNotEncrypted) {
  const std::string plain = CompoundDocument(9);
  EXPECT_EQ(Verdict(L"a.doc", plain, XorPattern(plain, 10)), TypeVerdict::NotEncrypted);
}

}  // namespace
