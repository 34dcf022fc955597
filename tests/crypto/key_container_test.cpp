/*
 * Tests the scrambling pair, the single record parser and the container loader, using byte images
 * from key_bytes.h. Parser cases cover each field in order, name decoding and each rejection. For
 * each rejection they check its one log line and which fields survive a failed parse. Container
 * cases check that a rejected entry still takes its place in the key set. They also check that a
 * bad entry length stops the load and keeps the keys read so far.
 */
#include "crypto/key_container.h"

#include <gtest/gtest.h>

#include "crypto/key_bytes.h"
#include "crypto/key_scrambling.h"
#include "support/run_log_capture.h"

namespace {

// Truncated bodies and bad length fields all end in this one line, in both the parser and the
// container loader.
const std::string kBadFormat = "INFO: Key loading: bad format of data";

// Scrambling must change all but a few of the 256 byte values (fewer than 8 unchanged), and
// unscrambling must restore every byte.
TEST(KeyScramblingTest, UnscrambleUndoesScrambleForEveryByteAndChangesBytes) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  Bytes data = all;
  ScrambleKeyData(data.data(), data.size());
  int unchanged = 0;
  for (int i = 0; i < 256; ++i) unchanged += data[i] == all[i];
  EXPECT_LT(unchanged, 8);
  UnscrambleKeyData(data.data(), data.size());
  EXPECT_EQ(data, all);
}

// The name "TXT" plus its zero byte comes back lower-cased and without the terminator. variant is
// -1 after any successful parse, and variantKey takes the key's size.
TEST(ParseKeyRecordTest, ReadsEveryFieldInOrder) {
  BodyFields f;
  f.mode = Tea;
  f.key = FromHex("00112233445566778899aabbccddeeff0102");
  f.name = std::string("TXT") + '\0';
  f.headerLength = 7;
  f.regionLength = 0xFFFFFFFF;
  f.rounds = 64;
  f.blockSize = 8;
  const Bytes body = Body(f);
  KeyRecord record;
  ASSERT_TRUE(ParseKeyRecord(record, body.data(), body.size()));
  EXPECT_EQ(record.mode, Tea);
  EXPECT_EQ(record.keyData, f.key);
  EXPECT_EQ(record.variantKey.size(), f.key.size());
  EXPECT_EQ(record.name, L"txt");
  EXPECT_EQ(record.headerLength, 7u);
  EXPECT_EQ(record.regionLength, 0xFFFFFFFFu);
  EXPECT_EQ(record.rounds, 64u);
  EXPECT_EQ(record.blockSize, 8u);
  EXPECT_EQ(record.variant, -1);
}

// Names are Windows-1252; only A to Z are lowered, as tolower does in the
// default locale.
TEST(ParseKeyRecordTest, NameIsWindows1252AndOnlyAsciiIsLowered) {
  BodyFields f;
  f.name = std::string("\x80\xC9Z") + '\0';
  const Bytes body = Body(f);
  KeyRecord record;
  ASSERT_TRUE(ParseKeyRecord(record, body.data(), body.size()));
  EXPECT_EQ(record.name, L"\u20AC\u00C9z");
}

// Returns false before writing anything: the preset Tea mode survives and nothing is logged.
TEST(ParseKeyRecordTest, EmptyBodyFailsSilentlyAndTouchesNothing) {
  RunLogCapture log;
  KeyRecord record;
  record.mode = Tea;
  EXPECT_FALSE(ParseKeyRecord(record, nullptr, 0));
  EXPECT_EQ(record.mode, Tea);
  EXPECT_TRUE(log.Bodies().empty());
}

// One rejected body: a label for failure output, the exact bytes, and the single log line
// expected.
struct RejectCase {
  const char* what;
  Bytes body;
  const char* line;
};

// drop must not exceed the body size.
Bytes Cut(const Bytes& body, std::size_t drop) {
  return Bytes(body.begin(), body.end() - static_cast<std::ptrdiff_t>(drop));
}

// Overwrites the four bytes at `at` with a little-endian value; at + 4 must lie within the body.
Bytes WithLength(Bytes body, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) body[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return body;
}

std::vector<RejectCase> RejectCases() {
  const BodyFields good;
  // Offset of the name length field: one mode byte, four key length bytes and the key, 21 with the
  // default 16-byte key.
  const std::size_t nameAt = 5 + good.key.size();
  // The 15-byte key is one short of the minimum, which holds for Xor and Tea alike.
  BodyFields shortXor;
  shortXor.key = Bytes(15, 1);
  BodyFields shortTea = shortXor;
  shortTea.mode = Tea;
  BodyFields noBlock;
  noBlock.blockSize = 0;
  BodyFields slowTea;
  slowTea.mode = Tea;
  // One round over the Tea limit of 1024.
  slowTea.rounds = 1025;
  return {
      {"mode byte 4", Body(BodyFields{.mode = 4}), "INFO: Key loading: unknown mode"},
      {"mode byte 0", Body(BodyFields{.mode = 0}), "INFO: Key loading: unknown mode"},
      {"the region's bound flag on mode 0", Body(BodyFields{.mode = 0x80}), "INFO: Key loading: unknown mode"},
      {"the region's bound flag on mode 4", Body(BodyFields{.mode = 0x84}), "INFO: Key loading: unknown mode"},
      {"body of the mode byte only", Bytes{Xor}, kBadFormat.c_str()},
      {"ends two bytes into blockSize", Cut(Body(good), 2), kBadFormat.c_str()},
      // 5 + N wraps to 0 in 32 bits; the check must not.
      {"key length 0xFFFFFFFB", WithLength(Body(good), 1, 0xFFFFFFFB), kBadFormat.c_str()},
      {"key length 0xFFFFFFFF", WithLength(Body(good), 1, 0xFFFFFFFF), kBadFormat.c_str()},
      {"name length 0", WithLength(Body(good), nameAt, 0), kBadFormat.c_str()},
      {"name length past the end", WithLength(Body(good), nameAt, 0xFFFFFFF8), kBadFormat.c_str()},
      {"xor key of 15 bytes", Body(shortXor), "INFO: Key loading: key shorter than 16 bytes"},
      {"tea key of 15 bytes", Body(shortTea), "INFO: Key loading: key shorter than 16 bytes"},
      {"block size 0", Body(noBlock), "INFO: Key loading: block size 0"},
      {"tea with 1025 rounds", Body(slowTea), "INFO: Key loading: more than 1024 rounds"},
  };
}

// Each case logs exactly one line, so no rejection is both silent and reported twice.
TEST(ParseKeyRecordTest, RejectsWithOneInfoLine) {
  for (const RejectCase& c : RejectCases()) {
    RunLogCapture log;
    KeyRecord record;
    const Bytes exact = c.body;  // exactly sized, so an overread is caught under ASan
    EXPECT_FALSE(ParseKeyRecord(record, exact.data(), exact.size())) << c.what;
    EXPECT_EQ(log.Bodies(), std::vector<std::string>{c.line}) << c.what;
  }
}

// The field's last byte is taken as its terminator whatever its value.
TEST(ParseKeyRecordTest, NameFieldLosesItsLastByteEvenWhenItIsNotZero) {
  // Written without a zero byte, so the '!' is what gets dropped.
  BodyFields f;
  f.name = "xyz!";
  const Bytes body = Body(f);
  KeyRecord record;
  ASSERT_TRUE(ParseKeyRecord(record, body.data(), body.size()));
  EXPECT_EQ(record.name, L"xyz");
}

// After an unknown mode the record's mode reads 0, not the rejected byte 4.
TEST(ParseKeyRecordTest, UnknownModeLeavesModeZero) {
  RunLogCapture log;
  const Bytes body = Body(BodyFields{.mode = 4});
  KeyRecord record;
  EXPECT_FALSE(ParseKeyRecord(record, body.data(), body.size()));
  EXPECT_EQ(record.mode, 0);
}

// The mode byte's high bit marks a region known only as a lower bound; later
// bytes are ignored, as ever, and mark nothing.
TEST(ParseKeyRecordTest, RegionIsALowerBoundOnlyUnderTheModeBytesHighBit) {
  // modeByte is the byte written, mode and lowerBound the parsed result; trailing bytes are
  // appended after the body.
  struct BoundCase {
    std::uint8_t modeByte;
    Bytes trailing;
    std::uint8_t mode;
    bool lowerBound;
  };
  const BoundCase cases[] = {
      {Xor, {}, Xor, false},
      {Xor, {1, 0, 0, 0}, Xor, false},
      {0x80 | Xor, {}, Xor, true},
      {0x80 | Tea, {}, Tea, true},
      {0x80 | CryptoApi, {}, CryptoApi, true},
  };
  for (const BoundCase& c : cases) {
    BodyFields f;
    f.mode = c.modeByte;
    // Tea bodies use an 8-byte block and the others 16, as MakeKey sets them.
    f.blockSize = c.mode == Tea ? 8 : 16;
    Bytes body = Body(f);
    body.insert(body.end(), c.trailing.begin(), c.trailing.end());
    KeyRecord record;
    ASSERT_TRUE(ParseKeyRecord(record, body.data(), body.size())) << int{c.modeByte};
    EXPECT_EQ(record.mode, c.mode) << int{c.modeByte};
    EXPECT_EQ(record.regionIsLowerBound, c.lowerBound) << int{c.modeByte};
    EXPECT_EQ(record.regionLength, 4096u);
  }
}

// The cut lands two bytes into blockSize, so the three fields before it were already stored when
// the parse failed.
TEST(ParseKeyRecordTest, FieldsBeforeTheCutAreKept) {
  RunLogCapture log;
  const Bytes body = Cut(Body(BodyFields{}), 2);
  KeyRecord record;
  EXPECT_FALSE(ParseKeyRecord(record, body.data(), body.size()));
  EXPECT_EQ(record.headerLength, 512u);
  EXPECT_EQ(record.regionLength, 4096u);
  EXPECT_EQ(record.rounds, 32u);
}

// Tea at exactly 1024 rounds, and a CryptoApi key of 3 bytes with 100000 rounds, pass because the
// short key and round checks apply only to Xor and Tea. A name field holding just its zero byte,
// length 1, passes where length 0 fails.
TEST(ParseKeyRecordTest, LimitsThatAreStillAccepted) {
  BodyFields tea;
  tea.mode = Tea;
  tea.rounds = 1024;
  BodyFields aesWithRounds;  // rounds mean nothing outside Tea
  aesWithRounds.mode = CryptoApi;
  aesWithRounds.key = Bytes(3, 1);
  aesWithRounds.rounds = 100000;
  BodyFields emptyName;
  emptyName.name = std::string(1, '\0');
  for (const BodyFields& f : {tea, aesWithRounds, emptyName}) {
    const Bytes body = Body(f);
    KeyRecord record;
    EXPECT_TRUE(ParseKeyRecord(record, body.data(), body.size())) << int{f.mode} << " " << f.rounds;
  }
}

// A null pointer with size 0 is an empty container: success, no keys.
TEST(LoadKeyContainerTest, EmptyContainerGivesNoKeys) {
  KeySet keys;
  EXPECT_TRUE(LoadKeyContainer(keys, nullptr, 0));
  EXPECT_TRUE(keys.empty());
}

// Four entries: empty body, unknown mode, Tea with padding, default. The load fails but keeps all
// four, so each key's index still matches its entry's position. The two rejects are left with mode
// 0.
TEST(LoadKeyContainerTest, RejectedEntriesKeepTheirKeyNumbers) {
  RunLogCapture log;
  Bytes container = Entry({});  // empty body: no message, mode 0
  const Bytes unknown = Entry(Body(BodyFields{.mode = 4}));
  container.insert(container.end(), unknown.begin(), unknown.end());
  Bytes padded = Body(BodyFields{.mode = Tea, .name = std::string("abc") + '\0', .blockSize = 8});
  padded.insert(padded.end(), {0xEE, 0xEE, 0xEE});  // ignored, the next entry starts after it
  const Bytes third = Entry(padded);
  container.insert(container.end(), third.begin(), third.end());
  const Bytes fourth = Entry(Body(BodyFields{}));
  container.insert(container.end(), fourth.begin(), fourth.end());

  KeySet keys;
  EXPECT_FALSE(LoadKeyContainer(keys, container.data(), container.size()));
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0]->mode, 0);
  EXPECT_EQ(keys[1]->mode, 0);
  EXPECT_EQ(keys[2]->mode, Tea);
  EXPECT_EQ(keys[2]->name, L"abc");
  EXPECT_EQ(keys[3]->name, L"xyz");
  // Only the unknown mode logs: the empty body fails silently, as in the parser.
  EXPECT_EQ(log.Bodies(), std::vector<std::string>{"INFO: Key loading: unknown mode"});
}

// A bad tail appended after one valid entry.
struct BadEntry {
  const char* what;
  Bytes tail;  // after one good entry
};

// Each tail stops the load after the first entry, which is kept, with one bad-format line. The
// tails are an entry length of 0, a length of 3 (shorter than its own field), a length past the
// end, and a length field cut to two bytes.
TEST(LoadKeyContainerTest, BadEntryLengthsEndTheLoad) {
  const Bytes good = Entry(Body(BodyFields{}));
  Bytes huge;
  PutLe32(huge, 0xFFFFFFFF);
  // The 20 zero bytes complete the length field and follow it with data, still far short of the
  // declared length.
  huge.insert(huge.end(), 20, 0);
  const BadEntry cases[] = {
      {"entry length 0", Bytes{0, 0, 0, 0, 1, 2}},
      {"entry length 3", Bytes{3, 0, 0, 0}},
      {"entry length past the end", huge},
      {"two bytes of entry length", Bytes{9, 0}},
  };
  for (const BadEntry& c : cases) {
    RunLogCapture log;
    Bytes container = good;
    container.insert(container.end(), c.tail.begin(), c.tail.end());
    KeySet keys;
    EXPECT_FALSE(LoadKeyContainer(keys, container.data(), container.size())) << c.what;
    EXPECT_EQ(keys.size(), 1u) << c.what;
    EXPECT_EQ(log.Bodies(), std::vector<std::string>{kBadFormat}) << c.what;
  }
}

}  // namespace
