// What reads as text: the shapes real text files have, against what wrong
// keys make of them.
#include "typecheck/text_reading.h"

#include <gtest/gtest.h>

#include <random>

#include "support/sample_documents.h"

namespace {

using namespace std::string_literals;

bool ReadsAsText(const std::string& bytes) {
  return LooksLikeText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// What a wrong XOR key makes of `bytes`: XORed with the 16-byte difference of the keys.
std::string XoredWith(std::string bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::uint8_t pattern[16];
  for (std::uint8_t& byte : pattern) byte = static_cast<std::uint8_t>(random() & 0xFF);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ pattern[i % 16]);
  return bytes;
}

// Western prose in Windows-1252: accented letters and curly quotes.
std::string Cp1252Prose(std::size_t size, unsigned seed) {
  std::string text;
  for (unsigned i = 0; text.size() < size; ++i) {
    text += Prose(60, seed + i) + " caf\xE9 na\xEFve \x93Gr\xFC\xDF" "e\x94 \x96 " + (i % 3 == 0 ? "\r\n" : "");
  }
  text.resize(size);
  return text;
}

std::string Numbers(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += std::to_string(random() % 100000) + (random() % 6 == 0 ? "\n" : ",");
  text.resize(size);
  return text;
}

struct TextCase {
  const char* what;
  std::string bytes;
};

std::vector<TextCase> RealTexts() {
  std::string colours;
  for (unsigned line = 0; colours.size() < 3000; ++line) colours += "\x1B[32mINFO\x1B[0m " + Prose(70, line) + "\n";
  std::string strays = Utf8(CyrillicProse(1500, 5));
  for (std::size_t i = strays.find(' ', 100); i != std::string::npos; i = strays.find(' ', i + 400)) strays[i] = '\0';
  return {
      {"ASCII prose", Prose(3000, 1)},
      {"numbers and commas", Numbers(3000, 2)},
      {"UTF-8", Utf8(CyrillicProse(1500, 3))},
      {"UTF-8 cut inside a character at both ends", Utf8(CyrillicProse(1500, 4)).substr(1, 2000)},
      {"UTF-8 with a NUL for a space in 400 bytes", strays},
      {"Windows-1252", Cp1252Prose(3000, 6)},
      {"UTF-16 LE with a mark", Utf16(U"\uFEFF" + CyrillicProse(1500, 7))},
      {"UTF-16 BE with a mark", Utf16(U"\uFEFF" + CyrillicProse(1500, 8), true)},
      {"UTF-16 LE without a mark", Utf16(U"Summary\r\n" + CyrillicProse(1500, 9))},
      {"UTF-16 BE without a mark", Utf16(U"Summary\r\n" + CyrillicProse(1500, 10), true)},
      {"terminal colours", colours},
      {"overstrike", "N\bNA\bAM\bME\bE\n       ls - list directory contents\n" + Prose(500, 11)},
      {"a DOS end-of-file mark at the end", Prose(900, 12) + "\x1A\x1A\x1A"},
  };
}

TEST(TextReadingTest, RealTextReadsAsText) {
  for (const TextCase& c : RealTexts()) EXPECT_TRUE(ReadsAsText(c.bytes)) << c.what;
}

TEST(TextReadingTest, WrongXorKeysDoNotReadAsText) {
  for (const TextCase& c : RealTexts()) {
    for (unsigned seed = 1; seed <= 50; ++seed) EXPECT_FALSE(ReadsAsText(XoredWith(c.bytes, seed))) << c.what << seed;
  }
}

TEST(TextReadingTest, RandomBytesDoNotReadAsText) {
  std::mt19937 random(20);
  for (const std::size_t length : {64u, 200u, 4096u}) {
    for (int trial = 0; trial < 50; ++trial) {
      std::string bytes(length, '\0');
      for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
      EXPECT_FALSE(ReadsAsText(bytes)) << length << " " << trial;
    }
  }
}

// A stray control is allowed where the rest proves the text: ASCII, UTF-8 or
// UTF-16. Any high byte is a letter in some code page, so there it is not: a
// wrong block cipher key turns zero padding into one random block, again and
// again, and the one block is often free of controls.
TEST(TextReadingTest, StrayControlsAreFewAndOnlyInTextThatProvesItself) {
  std::string ascii = Prose(2560, 30);
  for (std::size_t i = 0; i < 20; ++i) ascii[i * 128] = '\x01';
  EXPECT_TRUE(ReadsAsText(ascii));
  ascii[2559] = '\x01';
  EXPECT_FALSE(ReadsAsText(ascii));

  std::string codePage = Cp1252Prose(2000, 31);
  EXPECT_TRUE(ReadsAsText(codePage));
  codePage[1000] = '\x01';
  EXPECT_FALSE(ReadsAsText(codePage));

  const std::string block = "\xE3\x8F\xA1\x5B\xC4\x99\xF0\x21\x7E\xB2\xD6\x48\x95\xEA\x3C\x60"s;
  std::string padding;
  while (padding.size() < 4000) padding += block;
  padding.replace(0, 16, "\x03\x11\x8C\x02\xFA\x17\x90\xAB\x05\x66\x1F\xC0\x0E\x9D\x42\x18"s);
  EXPECT_FALSE(ReadsAsText(padding));
}

}  // namespace
