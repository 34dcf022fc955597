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

// Shows the check a file whose first `header` bytes were left plain and whose
// other bytes decrypted to the rest of `output`.
TypeVerdict VerdictAfterHeader(const std::wstring& name, const std::string& output, std::size_t header) {
  TypeCheck check(name, output.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(output.data());
  check.SeeInput(bytes, header, false);
  check.SeeOutput(bytes);
  check.SeeInput(bytes + header, output.size() - header, true);
  return check.SeeOutput(bytes + header);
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
      {L"a.xlsx", ZipDocument(2)},  // mostly compressed: a wrong key's output looks random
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
    EXPECT_TRUE(Passes(Verdict(document.name, XorPattern(document.content, 0), document.content)));
  }
}

// A wrong XOR key keeps the plaintext's shape, or makes compressed content
// look random: without the signature, either is evidence against the key.
TEST(TypeVerdictTest, WrongXorKeyIsRefusedThoughItKeepsThePlaintextsShape) {
  for (const Document& document : Documents()) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(testing::Message() << document.content.substr(0, 4) << " pattern " << seed);
      const std::string encrypted = XorPattern(document.content, 1000 + seed);
      EXPECT_EQ(Verdict(document.name, encrypted, XorPattern(encrypted, seed)), TypeVerdict::WrongKey);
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
TEST(TypeVerdictTest, RandomContentOfADatabaseGivesNoEvidenceEitherWay) {
  std::mt19937 generator(11);
  std::string random(4096, '\0');
  for (char& byte : random) byte = static_cast<char>(generator() & 0xFF);
  const std::string encrypted = RandomBlocks(random, 16, 5);
  EXPECT_EQ(Verdict(L"a.db", encrypted, random), TypeVerdict::NoEvidence);
  EXPECT_EQ(Verdict(L"a.db", encrypted, RandomBlocks(encrypted, 16, 6)), TypeVerdict::NoEvidence);
  EXPECT_EQ(Verdict(L"a.db", encrypted, XorPattern(random, 7)), TypeVerdict::NoEvidence);
}

// Only where real files can be random does random output leave the key open;
// a real image, document or archive member never starts random.
TEST(TypeVerdictTest, RandomOutputRefutesTheKeyWhereRealFilesCannotBeRandom) {
  struct Case {
    const wchar_t* name;
    TypeVerdict verdict;
  };
  const Case cases[] = {
      {L"a.png", TypeVerdict::WrongKey},     {L"a.JPG", TypeVerdict::WrongKey},
      {L"a.pdf", TypeVerdict::WrongKey},     {L"a.doc", TypeVerdict::WrongKey},
      {L"a.docx", TypeVerdict::WrongKey},    {L"a.gz", TypeVerdict::WrongKey},
      {L"a.mp4", TypeVerdict::WrongKey},     {L"a.wav", TypeVerdict::WrongKey},
      {L"a.sqlite", TypeVerdict::NoEvidence},  // encrypted by its own program
      {L"a.db", TypeVerdict::NoEvidence},      {L"a.MP3", TypeVerdict::NoEvidence},  // junk before the first frame
      {L"a.zip", TypeVerdict::NoEvidence},     // the last segment of a split archive
  };
  std::mt19937 generator(12);
  std::string random(4096, '\0');
  for (char& byte : random) byte = static_cast<char>(generator() & 0xFF);
  for (const Case& c : cases) {
    EXPECT_EQ(Verdict(c.name, RandomBlocks(random, 16, 13), random), c.verdict) << std::wstring(c.name).size();
  }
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

// Text from old editors ends with Ctrl-Z (0x1A), sometimes padded with more;
// inside the text it is a stray control like any other.
TEST(TypeVerdictTest, TextEndingWithTheDosEndOfFileMarkIsText) {
  for (const std::string& end : {std::string("\x1A"), std::string(100, '\x1A')}) {
    const std::string text = Prose(900, 12) + end;
    EXPECT_EQ(Verdict(L"a.doc", XorPattern(text, 13), text), TypeVerdict::Fits);
  }
  std::string inside = Prose(800, 14);
  for (std::size_t i = 50; i < inside.size(); i += 50) inside[i] = '\x1A';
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

// A mark further in counts by its own decrypted bytes, not by the size
// field in front of it; a wrong key breaks it as it breaks one at the start
// (a RIFF header left plain still looks like a known format, though).
TEST(TypeVerdictTest, SignatureFurtherInCountsOnlyItsOwnBytes) {
  using namespace std::string_literals;
  struct Case {
    const wchar_t* name;
    std::string start;
    std::size_t header;
    TypeVerdict right;
    TypeVerdict wrong;
  };
  const std::string movie = "\0\0\0\x20" "ftypisom\0\0\x02\0"s;
  const std::string sound = "RIFF\x24\x10\0\0WAVEfmt "s;
  const Case cases[] = {
      {L"a.mp4", movie, 0, TypeVerdict::Confirms, TypeVerdict::WrongKey},
      {L"a.mp4", movie, 4, TypeVerdict::Confirms, TypeVerdict::WrongKey},
      {L"a.mp4", movie, 5, TypeVerdict::Fits, TypeVerdict::WrongKey},
      {L"a.mp4", movie, 8, TypeVerdict::Fits, TypeVerdict::Fits},
      {L"a.wav", sound, 0, TypeVerdict::Confirms, TypeVerdict::WrongKey},
      {L"a.wav", sound, 4, TypeVerdict::Confirms, TypeVerdict::Fits},
      {L"a.wav", sound, 9, TypeVerdict::Fits, TypeVerdict::Fits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.substr(4, 4) << " header " << c.header);
    const std::string file = c.start + Compressed(3000, 30);
    EXPECT_EQ(VerdictAfterHeader(c.name, file, c.header), c.right);
    const std::string broken = file.substr(0, c.header) + RandomBlocks(file.substr(c.header), 16, 31);
    EXPECT_EQ(VerdictAfterHeader(c.name, broken, c.header), c.wrong);
  }
}

// Text types have no signature: what the right key gives reads as text,
// what a wrong key of either kind gives does not.
TEST(TypeVerdictTest, TextTypesMustReadAsText) {
  const std::vector<std::string> texts = {Prose(3000, 40), Utf8(CyrillicProse(1500, 41)),
                                          Utf16(U"\uFEFF" + CyrillicProse(1500, 42)),
                                          Utf16(U"Name,Total\r\n" + CyrillicProse(1500, 43), true)};
  for (const wchar_t* name : {L"a.txt", L"a.CSV", L"a.tsv", L"a.html", L"a.htm", L"a.xml", L"a.md", L"a.json",
                              L"a.ini", L"a.log"}) {
    for (std::size_t t = 0; t < texts.size(); ++t) {
      SCOPED_TRACE(testing::Message() << std::wstring(name).size() << " text " << t);
      const std::string& text = texts[t];
      EXPECT_EQ(Verdict(name, XorPattern(text, 44), text), TypeVerdict::Fits);
      const std::string xored = XorPattern(text, 45);
      EXPECT_EQ(Verdict(name, xored, XorPattern(xored, 46)), TypeVerdict::WrongKey);
      const std::string blocks = RandomBlocks(text, 16, 47);
      EXPECT_EQ(Verdict(name, blocks, RandomBlocks(blocks, 16, 48)), TypeVerdict::WrongKey);
    }
  }
}

// Bytes left plain are text whatever the key: only the decrypted ones are
// read, from where UTF-16 units start, and only enough of them tell.
TEST(TypeVerdictTest, TextIsJudgedOnItsDecryptedBytes) {
  const std::string prose = Prose(4000, 50);
  const std::string noise = RandomBlocks(Prose(kTextVerdictBytes, 51), 16, 52);
  EXPECT_EQ(VerdictAfterHeader(L"a.txt", prose.substr(0, 1000) + RandomBlocks(prose, 16, 53), 1000),
            TypeVerdict::WrongKey);
  EXPECT_EQ(VerdictAfterHeader(L"a.txt", prose + noise, 4000), TypeVerdict::WrongKey);
  EXPECT_EQ(VerdictAfterHeader(L"a.txt", prose + noise.substr(1), 4001), TypeVerdict::Fits);
  EXPECT_EQ(VerdictAfterHeader(L"a.txt", noise.substr(1), 0), TypeVerdict::Fits);
  const std::string utf16 = Utf16(U"\uFEFF" + CyrillicProse(1800, 54));
  for (const std::size_t header : {3u, 7u, 100u}) {
    EXPECT_EQ(VerdictAfterHeader(L"a.txt", utf16, header), TypeVerdict::Fits) << header;
  }
}

// A plain text file under the key's extension: the input reads as text
// already, which a wrong key for an encrypted file would also leave.
TEST(TypeVerdictTest, PlainTextInputIsNotEncryptedOrTheKeyIsWrong) {
  const std::string text = Prose(2000, 60);
  EXPECT_EQ(Verdict(L"notes.txt", text, XorPattern(text, 61)), TypeVerdict::NotEncrypted);
  EXPECT_EQ(VerdictText(TypeVerdict::NotEncrypted), L"wrong key, or the file is not encrypted");
}

}  // namespace
