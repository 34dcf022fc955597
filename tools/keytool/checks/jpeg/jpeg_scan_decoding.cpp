#include "tools/keytool/checks/jpeg/jpeg_scan_decoding.h"

#include <array>

namespace {

// 8-bit samples give coefficients of at most 1024 (a block's mean level);
// twice that leaves room for encoders that overshoot where samples clip.
constexpr std::int64_t kLargestCoefficient = 2048;

// The coded bits of one restart interval, stuffed zero bytes dropped, up to
// the marker or the file's end that stops them.
class CodedBits {
 public:
  CodedBits(const DecryptedBytes& bytes, std::uint64_t next, std::uint64_t buffer, int count)
      : bytes_(bytes), next_(next), buffer_(buffer), count_(count) {}

  // The next 16 bits, zeros past the stop.
  std::uint32_t Peek() {
    Fill();
    return static_cast<std::uint32_t>(buffer_ >> 48);
  }
  // The next `n` (at most 16) bits; -1 when fewer are left before the stop.
  int Take(int n) {
    if (count_ < n) Fill();
    if (count_ < n) return -1;
    const int value = n == 0 ? 0 : static_cast<int>(buffer_ >> (64 - n));
    buffer_ <<= n;
    count_ -= n;
    return value;
  }
  std::uint64_t Position() const { return next_; }
  std::uint64_t Buffer() const { return buffer_; }
  int Count() const { return count_; }
  // Where the marker after the last bits starts: only 1s may pad the last
  // byte, and no byte may come between. None otherwise.
  std::optional<std::uint64_t> MarkerAfterPadding() {
    Fill();
    if (count_ >= 8 || next_ >= bytes_.size()) return std::nullopt;
    if (count_ > 0 && buffer_ >> (64 - count_) != (std::uint64_t{1} << count_) - 1) return std::nullopt;
    return next_;
  }

 private:
  void Fill() {
    while (count_ <= 56 && next_ < bytes_.size()) {
      const std::uint8_t byte = bytes_[next_];
      if (byte == 0xFF) {
        if (next_ + 1 >= bytes_.size() || bytes_[next_ + 1] != 0x00) return;  // a marker
        ++next_;
      }
      ++next_;
      buffer_ |= std::uint64_t{byte} << (56 - count_);
      count_ += 8;
    }
  }

  const DecryptedBytes& bytes_;
  std::uint64_t next_;
  std::uint64_t buffer_;  // unread bits, first at the top
  int count_;
};

// The next symbol; -1 when no code matches or the code runs past the stop.
int DecodeSymbol(CodedBits& bits, const HuffmanTable& table) {
  const std::uint32_t ahead = bits.Peek();
  const std::uint16_t fast = table.fast[ahead >> (kLongestCode - kFastBits)];
  if (fast != 0) return bits.Take(fast >> 8) < 0 ? -1 : fast & 0xFF;
  // Canonical codes fill the code space in order: a code's length is the
  // first whose largest code is not below the leading bits.
  for (int length = kFastBits + 1; length <= kLongestCode; ++length) {
    const auto code = static_cast<std::int32_t>(ahead >> (kLongestCode - length));
    if (code <= table.maxCode[length]) return bits.Take(length) < 0 ? -1 : table.symbols[table.offset[length] + code];
  }
  return -1;
}

// Whether a coefficient of at least this magnitude lies beyond what 8-bit
// samples give, allowing for the rounding to a step.
bool Overflows(std::int64_t magnitude, std::uint32_t step) { return (magnitude - 1) * step > kLargestCoefficient; }

// The difference a DC category and its bits code; none past the stop.
std::optional<std::int64_t> DcDifference(CodedBits& bits, const HuffmanTable& table) {
  const int category = DecodeSymbol(bits, table);
  const int extra = category < 0 ? -1 : bits.Take(category);
  if (extra < 0) return std::nullopt;
  if (category == 0) return 0;
  return extra >> (category - 1) != 0 ? extra : extra - (1 << category) + 1;
}

class IntervalDecoder {
 public:
  IntervalDecoder(const DecryptedBytes& bytes, const JpegTables& tables, const Scan& scan, const IntervalProgress& from,
                  NonzeroCoefficients& nonzero)
      : bits_(bytes, from.next, from.buffer, from.count),
        tables_(tables),
        scan_(scan),
        nonzero_(nonzero),
        dc_(from.dc),
        eobRun_(from.eobRun) {}

  bool Mcu(std::uint64_t mcu) {
    for (std::size_t c = 0; c < scan_.components.size(); ++c) {
      const ScanComponent& component = scan_.components[c];
      for (int b = 0; b < component.blocks; ++b) {
        if (!Block(component, dc_[c], mcu)) return false;
      }
    }
    return true;
  }
  CodedBits& Bits() { return bits_; }
  IntervalProgress Progress(std::uint64_t mcus) const {
    return {mcus, bits_.Position(), bits_.Buffer(), bits_.Count(), dc_, eobRun_};
  }

 private:
  bool Block(const ScanComponent& component, std::int64_t& dc, std::uint64_t mcu) {
    if (scan_.lastCoefficient == 0) return scan_.bitBefore == 0 ? DcFirst(component, dc) : bits_.Take(1) >= 0;
    if (!scan_.progressive) return DcFirst(component, dc) && AcFirst(component, nullptr);
    std::vector<std::uint64_t>& blocks = nonzero_[component.frameIndex];
    if (blocks.size() < scan_.mcus) blocks.resize(scan_.mcus);
    return scan_.bitBefore == 0 ? AcFirst(component, &blocks[mcu]) : AcRefinement(blocks[mcu]);
  }

  bool DcFirst(const ScanComponent& component, std::int64_t& dc) {
    const std::optional<std::int64_t> difference = DcDifference(bits_, tables_.dc[component.dcTable]);
    if (!difference) return false;
    dc += *difference;
    // Dropping low bits rounds down: a negative value may read up to one
    // unit of the bit position larger.
    const std::int64_t magnitude = (dc < 0 ? -dc : dc) << scan_.bit;
    const std::int64_t rounding = dc < 0 ? (std::int64_t{1} << scan_.bit) - 1 : 0;
    return !Overflows(magnitude - rounding, component.steps[0]);
  }

  // The first pass over AC coefficients: sequential blocks, or a band of a
  // progressive scan, where a run of blocks may end at once.
  bool AcFirst(const ScanComponent& component, std::uint64_t* nonzero) {
    if (eobRun_ > 0) return --eobRun_, true;
    const bool sequential = !scan_.progressive;
    for (int k = sequential ? 1 : scan_.firstCoefficient; k <= scan_.lastCoefficient; ++k) {
      const int symbol = DecodeSymbol(bits_, tables_.ac[component.acTable]);
      if (symbol < 0) return false;
      const int run = symbol >> 4;
      const int size = symbol & 0x0F;
      if (size == 0 && run != 15) {
        if (sequential) return run == 0;
        const int extra = bits_.Take(run);
        if (extra < 0) return false;
        eobRun_ = (std::uint64_t{1} << run) + static_cast<std::uint64_t>(extra) - 1;
        return true;
      }
      // Size 0 is a run of 16 zeros, the last of them at k; a value is judged
      // by the least magnitude of its size, so its bits need not be read.
      k += run;
      if (k > scan_.lastCoefficient ||
          (size > 0 && Overflows(std::int64_t{1} << (size - 1) << scan_.bit, component.steps[k])) ||
          bits_.Take(size) < 0) {
        return false;
      }
      if (nonzero != nullptr && size > 0) *nonzero |= std::uint64_t{1} << k;
    }
    return true;
  }

  // A later pass over a band: one more bit of each coefficient already not
  // zero, and coefficients that become ±1 at this bit.
  bool AcRefinement(std::uint64_t& nonzero) {
    const HuffmanTable& table = tables_.ac[scan_.components.front().acTable];
    int k = scan_.firstCoefficient;
    if (eobRun_ == 0) {
      for (; k <= scan_.lastCoefficient; ++k) {
        const int symbol = DecodeSymbol(bits_, table);
        if (symbol < 0) return false;
        int run = symbol >> 4;
        const int size = symbol & 0x0F;
        if (size > 1) return false;
        if (size == 0 && run != 15) {
          const int extra = bits_.Take(run);
          if (extra < 0) return false;
          eobRun_ = (std::uint64_t{1} << run) + static_cast<std::uint64_t>(extra);
          break;
        }
        if (size == 1 && bits_.Take(1) < 0) return false;  // its sign
        // Zeros are counted past the coefficients already not zero, each of
        // which takes a correction bit.
        for (; k <= scan_.lastCoefficient; ++k) {
          if ((nonzero >> k & 1) != 0) {
            if (bits_.Take(1) < 0) return false;
          } else if (--run < 0) {
            break;
          }
        }
        if (k > scan_.lastCoefficient) return false;
        if (size == 1) nonzero |= std::uint64_t{1} << k;
      }
    }
    if (eobRun_ > 0) {
      for (; k <= scan_.lastCoefficient; ++k) {
        if ((nonzero >> k & 1) != 0 && bits_.Take(1) < 0) return false;
      }
      --eobRun_;
    }
    return true;
  }

  CodedBits bits_;
  const JpegTables& tables_;
  const Scan& scan_;
  NonzeroCoefficients& nonzero_;
  std::array<std::int64_t, 4> dc_;
  std::uint64_t eobRun_;  // blocks left that end at once
};

// Whether `code` may follow the last interval of `scan`: the image ends
// after a sequential scan of the last components, else tables or the next
// scan come, or in progressive coding the end, after any scan.
bool FollowsScan(const Scan& scan, std::uint8_t code) {
  if (scan.endsImage) return code == 0xD9;
  return TableOrMiscMarker(code) || code == 0xDA || (scan.progressive && code == 0xD9);
}

}  // namespace

std::optional<IntervalEnd> DecodeInterval(const DecryptedBytes& bytes, const JpegTables& tables, const Scan& scan,
                                          const ScanInterval& interval, NonzeroCoefficients& nonzero,
                                          std::uint64_t judgedTo, std::uint64_t& reached, const IntervalProgress* from,
                                          const ProgressKeeper& keep) {
  IntervalProgress start;
  start.next = interval.start;
  IntervalDecoder decoder(bytes, tables, scan, from != nullptr ? *from : start, nonzero);
  const auto ended = [&](std::optional<IntervalEnd> end) {
    reached = decoder.Bits().Position();
    return end;
  };
  for (std::uint64_t m = from != nullptr ? from->mcus : 0; m < interval.mcus; ++m) {
    if (!decoder.Mcu(interval.firstMcu + m)) return ended(std::nullopt);
    if (decoder.Bits().Position() > judgedTo) return ended(IntervalEnd{kEndNotReached, 0});
    if (keep) keep(decoder.Progress(m + 1));
  }
  std::optional<std::uint64_t> marker = decoder.Bits().MarkerAfterPadding();
  const std::optional<std::uint8_t> code = marker ? MarkerCode(bytes, *marker) : std::nullopt;
  if (!code) return ended(std::nullopt);
  // Restart markers count round.
  const bool fits = interval.last ? FollowsScan(scan, *code) : *code == 0xD0 + interval.index % 8;
  if (!fits) return ended(std::nullopt);
  return ended(IntervalEnd{*marker, *code});
}
