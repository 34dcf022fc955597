#include "tools/keytool/checks/gif_checks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr std::array<std::uint8_t, 6> kGif87 = {'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<std::uint8_t, 6> kGif89 = {'G', 'I', 'F', '8', '9', 'a'};
// Signature and logical screen descriptor, whose flags byte is the last but two.
constexpr std::uint64_t kScreenEnd = 13;
constexpr std::uint64_t kScreenFlags = 10;
constexpr std::uint8_t kHasColourTable = 0x80;
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControl = 0xF9;
constexpr std::uint8_t kApplication = 0xFF;
constexpr std::uint8_t kPlainText = 0x01;
constexpr std::uint8_t kComment = 0xFE;
constexpr unsigned kMostCodeBits = 12;
constexpr unsigned kMostCodes = 1u << kMostCodeBits;
// An image still decoding this far past `through` holds: a wrong sub-block
// length derails the decoder within a few codes. A wrong code that keeps the
// data valid shows only in the pixel count at the image's end, which this
// bound gives up for speed.
constexpr std::uint64_t kLookAhead = 4096;

enum class Verdict { Breaks, Holds, HoldsSoFar };

std::uint64_t ColourTableLength(std::uint8_t flags) { return std::uint64_t{3} << ((flags & 7) + 1); }

bool StartsBlock(std::uint8_t byte) { return byte == kExtension || byte == kImage || byte == kTrailer; }

// One part's bytes in order. Where they run out at the look-ahead limit the
// part is judged on what was read; where the file ends first it breaks.
class PartReader {
 public:
  PartReader(const DecryptedBytes& bytes, std::uint64_t at, std::uint64_t limit)
      : bytes_(bytes),
        at_(at),
        end_(std::min(limit, bytes.size())),
        cut_(limit <= bytes.size() ? Verdict::HoldsSoFar : Verdict::Breaks) {}

  bool Has(std::uint64_t count) const { return at_ <= end_ && count <= end_ - at_; }
  // These three need Has() first.
  std::uint8_t Take() { return bytes_[at_++]; }
  std::uint8_t Peek(std::uint64_t ahead = 0) const { return bytes_[at_ + ahead]; }
  void Skip(std::uint64_t count) { at_ += count; }
  std::uint64_t At() const { return at_; }
  Verdict Cut() const { return cut_; }

 private:
  const DecryptedBytes& bytes_;
  std::uint64_t at_;
  std::uint64_t end_;
  Verdict cut_;
};

// The bytes of a chain of sub-blocks (length, that many bytes, ..., 0).
class SubBlocks {
 public:
  explicit SubBlocks(PartReader& reader) : reader_(reader) {}

  // None at the chain's end, or where the reader runs out.
  std::optional<std::uint8_t> Next() {
    while (left_ == 0) {
      if (ended_ || !reader_.Has(1)) return std::nullopt;
      left_ = reader_.Take();
      ended_ = left_ == 0;
    }
    if (!reader_.Has(1)) return std::nullopt;
    --left_;
    return reader_.Take();
  }
  bool Ended() const { return ended_; }
  // What running out short of the chain's end means.
  Verdict Cut() const { return reader_.Cut(); }

 private:
  PartReader& reader_;
  std::uint8_t left_ = 0;
  bool ended_ = false;
};

// Decodes LZW image data as a GIF decoder does, and insists on what every
// real encoder does too: each code the longest string the table holds, so
// that no string enters the table twice.
class LzwDecoder {
 public:
  Verdict Decode(SubBlocks& data, unsigned minCodeSize, std::uint64_t pixels) {
    const unsigned clear = 1u << minCodeSize;
    const unsigned end = clear + 1;
    for (unsigned code = 0; code < clear; ++code) {
      head_[code] = static_cast<std::uint8_t>(code);
      length_[code] = 1;
    }
    Restart(end + 1, minCodeSize + 1);
    std::uint32_t bits = 0;
    unsigned held = 0;
    unsigned previous = kNoCode;
    std::uint64_t decoded = 0;
    for (;;) {
      while (held < width_) {
        const std::optional<std::uint8_t> byte = data.Next();
        if (!byte) return data.Ended() ? Verdict::Breaks : data.Cut();
        bits |= std::uint32_t{*byte} << held;
        held += 8;
      }
      const unsigned code = bits & ((1u << width_) - 1);
      bits >>= width_;
      held -= width_;
      if (code == clear) {
        Restart(end + 1, minCodeSize + 1);
        previous = kNoCode;
        continue;
      }
      if (code == end) break;
      std::uint8_t head = 0;
      std::uint64_t length = 0;
      if (code < next_) {
        head = head_[code];
        length = length_[code];
      } else if (code == next_ && previous != kNoCode) {
        head = head_[previous];
        length = length_[previous] + 1u;
      } else {
        return Verdict::Breaks;
      }
      if (previous != kNoCode && !Extend(previous, head)) return Verdict::Breaks;
      decoded += length;
      if (decoded > pixels) return Verdict::Breaks;
      previous = code;
    }
    // Encoders pad the last byte with zero bits; some add one zero byte.
    if (decoded != pixels || bits != 0) return Verdict::Breaks;
    std::optional<std::uint8_t> after = data.Next();
    if (after == 0) after = data.Next();
    if (after) return Verdict::Breaks;
    return data.Ended() ? Verdict::Holds : data.Cut();
  }

 private:
  static constexpr unsigned kWordsPerCode = 256 / 64;
  // What `previous` holds after a clear code: no string to extend.
  static constexpr unsigned kNoCode = kMostCodes;

  void Restart(unsigned next, unsigned width) {
    for (unsigned i = 0; i < added_; ++i) children_[addedStrings_[i] / 64] = 0;
    added_ = 0;
    next_ = next;
    width_ = width;
  }

  // Adds `prefix` followed by `pixel` to the table; false when it holds that
  // string already: an encoder would have sent the longer one. A full table
  // stays as it is until the next clear code.
  bool Extend(unsigned prefix, std::uint8_t pixel) {
    const unsigned string = prefix * 256 + pixel;
    const std::uint64_t bit = std::uint64_t{1} << (string % 64);
    if ((children_[string / 64] & bit) != 0) return false;
    if (next_ == kMostCodes) return true;
    children_[string / 64] |= bit;
    addedStrings_[added_++] = string;
    head_[next_] = head_[prefix];
    length_[next_] = static_cast<std::uint16_t>(length_[prefix] + 1);
    if (++next_ == 1u << width_ && width_ < kMostCodeBits) ++width_;
    return true;
  }

  // The first pixel and the length of each code's string.
  std::array<std::uint8_t, kMostCodes> head_{};
  std::array<std::uint16_t, kMostCodes> length_{};
  // One bit for each code and pixel: whether the table holds that code's
  // string followed by that pixel.
  std::array<std::uint64_t, kMostCodes * kWordsPerCode> children_{};
  std::array<std::uint32_t, kMostCodes> addedStrings_{};
  unsigned added_ = 0;
  unsigned next_ = 0;
  unsigned width_ = 0;
};

Verdict JudgeExtension(PartReader& reader) {
  if (!reader.Has(2)) return reader.Cut();
  const std::uint8_t label = reader.Take();
  const std::uint8_t first = reader.Peek();
  // The first sub-block has a fixed length, but for comments. No encoder
  // writes other labels: taking them would let a parse gone astray in a
  // colour table or image data count a part.
  bool text = false;
  if (label == kGraphicControl) {
    if (first != 4) return Verdict::Breaks;
    if (!reader.Has(6)) return reader.Cut();
    if (reader.Peek(5) != 0) return Verdict::Breaks;
  } else if (label == kApplication) {
    if (first != 11) return Verdict::Breaks;
    // Its first eight bytes name the application in printable ASCII.
    if (!reader.Has(9)) return reader.Cut();
    for (std::uint64_t i = 1; i <= 8; ++i) {
      if (reader.Peek(i) < 0x20 || reader.Peek(i) > 0x7E) return Verdict::Breaks;
    }
  } else if (label == kPlainText) {
    if (first != 12) return Verdict::Breaks;
    if (!reader.Has(13)) return reader.Cut();
    reader.Skip(13);
    text = true;
  } else if (label == kComment) {
    text = true;
  } else {
    return Verdict::Breaks;
  }
  // Text holds no NUL: a parse gone astray that walks image data as the
  // sub-blocks of a comment meets one soon.
  SubBlocks blocks(reader);
  while (const std::optional<std::uint8_t> byte = blocks.Next()) {
    if (text && *byte == 0) return Verdict::Breaks;
  }
  return blocks.Ended() ? Verdict::Holds : blocks.Cut();
}

std::uint64_t TakeLittleEndian16(PartReader& reader) {
  const std::uint64_t low = reader.Take();
  return low | std::uint64_t{reader.Take()} << 8;
}

Verdict JudgeImage(PartReader& reader, LzwDecoder& decoder) {
  if (!reader.Has(9)) return reader.Cut();
  reader.Skip(4);  // its place on the screen, which nothing else constrains
  const std::uint64_t width = TakeLittleEndian16(reader);
  const std::uint64_t height = TakeLittleEndian16(reader);
  const std::uint8_t flags = reader.Take();
  if ((flags & kHasColourTable) != 0) {
    if (!reader.Has(ColourTableLength(flags))) return reader.Cut();
    reader.Skip(ColourTableLength(flags));
  }
  if (!reader.Has(1)) return reader.Cut();
  const std::uint8_t minCodeSize = reader.Take();
  if (minCodeSize < 2 || minCodeSize > 8) return Verdict::Breaks;
  SubBlocks data(reader);
  return decoder.Decode(data, minCodeSize, width * height);
}

// A part holds when it parses and the next block starts right after it.
Verdict JudgePart(std::uint8_t introducer, PartReader& reader, LzwDecoder& decoder) {
  Verdict verdict = Verdict::Breaks;
  if (introducer == kExtension) verdict = JudgeExtension(reader);
  if (introducer == kImage) verdict = JudgeImage(reader, decoder);
  if (verdict != Verdict::Holds) return verdict;
  if (!reader.Has(1)) return reader.Cut();
  return StartsBlock(reader.Peek()) ? Verdict::Holds : Verdict::Breaks;
}

bool StartsAsGif(const DecryptedBytes& bytes) {
  if (bytes.size() < kScreenEnd) return false;
  const std::vector<std::uint8_t> signature = bytes.Range(0, kGif87.size());
  return std::equal(signature.begin(), signature.end(), kGif87.begin()) ||
         std::equal(signature.begin(), signature.end(), kGif89.begin());
}

}  // namespace

CheckedParts GifImagesThatHold(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through) {
  const DecryptedBytes bytes(file, key, layout);
  if (!StartsAsGif(bytes)) return {};
  const std::uint8_t screenFlags = bytes[kScreenFlags];
  std::uint64_t at = kScreenEnd + ((screenFlags & kHasColourTable) != 0 ? ColourTableLength(screenFlags) : 0);
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t limit = through < most - kLookAhead ? through + kLookAhead : most;
  const auto decoder = std::make_unique<LzwDecoder>();
  CheckedParts parts;
  while (at <= through && at < bytes.size() && bytes[at] != kTrailer) {
    PartReader reader(bytes, at + 1, limit);
    const Verdict verdict = JudgePart(bytes[at], reader, *decoder);
    parts.read = reader.At();
    parts.broken = verdict == Verdict::Breaks;
    if (parts.broken) break;
    ++parts.holding;
    if (verdict == Verdict::HoldsSoFar) break;
    at = reader.At();
  }
  return parts;
}
