/*
 * Counts the PNG chunks whose CRC holds under a key and layout, and picks the choice whose count
 * beats every choice that decrypts the files differently. DecryptedReader XORs bytes inside the
 * layout with the key, PngChunksThatHold walks chunks through it, and ChecksumWinner sums those
 * counts over all files for each choice.
 */
#include "tools/keytool/png_checksums.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The CRC-32 of PNG (and zlib): reflected, polynomial 0xEDB88320.
std::array<std::uint32_t, 256> CrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

class DecryptedReader {
 public:
  DecryptedReader(FileBytes file, const PhaseKey& key, const XorLayout& layout)
      : file_(file), key_(key), layout_(layout) {}

  std::uint8_t At(std::uint64_t p) const {
    // The key byte follows the absolute file offset mod 16, so offset 18 uses key_[2].
    return layout_.Decrypted(p) ? static_cast<std::uint8_t>(file_[p] ^ key_[p % 16]) : file_[p];
  }
  std::uint32_t BigEndianAt(std::uint64_t p) const {
    return std::uint32_t{At(p)} << 24 | std::uint32_t{At(p + 1)} << 16 | std::uint32_t{At(p + 2)} << 8 | At(p + 3);
  }

 private:
  FileBytes file_;
  // Held by reference: the reader must not outlive the key and layout passed in.
  const PhaseKey& key_;
  const XorLayout& layout_;
};

}  // namespace

std::size_t PngChunksThatHold(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through) {
  static const std::array<std::uint32_t, 256> table = CrcTable();
  const DecryptedReader reader(file, key, layout);
  if (file.size() < kPngSignature.size()) return 0;
  for (std::size_t p = 0; p < kPngSignature.size(); ++p) {
    if (reader.At(p) != kPngSignature[p]) return 0;
  }
  std::size_t holding = 0;
  // Each chunk: length, type, data of that length, CRC of type and data.
  for (std::uint64_t chunk = kPngSignature.size(); chunk <= through && chunk + 12 <= file.size();) {
    const std::uint64_t length = reader.BigEndianAt(chunk);
    // The loop guarantees chunk + 12 <= size, so this subtraction cannot wrap, and a corrupt
    // length stops counting.
    if (length > file.size() - chunk - 12) break;
    std::uint32_t crc = 0xFFFFFFFFu;
    // The CRC covers the 4 type bytes at chunk + 4 and the data, ending at chunk + 8 + length.
    for (std::uint64_t p = chunk + 4; p < chunk + 8 + length; ++p) crc = table[(crc ^ reader.At(p)) & 0xFF] ^ (crc >> 8);
    if ((crc ^ 0xFFFFFFFFu) != reader.BigEndianAt(chunk + 8 + length)) break;
    ++holding;
    // A chunk's length, type and CRC take 12 bytes, so an empty chunk advances exactly 12.
    chunk += 12 + length;
  }
  return holding;
}

std::optional<XorChoice> ChecksumWinner(const std::vector<FileBytes>& pngs, const std::vector<XorChoice>& choices,
                                        std::uint64_t through, std::uint64_t longest) {
  if (pngs.empty() || choices.empty()) return std::nullopt;
  std::vector<std::size_t> holding;
  for (const XorChoice& choice : choices) {
    std::size_t chunks = 0;
    for (const FileBytes png : pngs) chunks += PngChunksThatHold(png, choice.key, choice.layout, through);
    holding.push_back(chunks);
  }
  // max_element returns the first maximum, so ties go to the earliest choice listed.
  const std::size_t best = static_cast<std::size_t>(std::max_element(holding.begin(), holding.end()) - holding.begin());
  if (holding[best] == 0) return std::nullopt;
  const XorChoice& winner = choices[best];
  const auto endOf = [&](const XorLayout& layout) { return layout.open ? longest : layout.end; };
  for (std::size_t c = 0; c < choices.size(); ++c) {
    const XorLayout& layout = choices[c].layout;
    // Alike means the same key with zero key bytes between both headers and both ends, so both
    // choices decrypt every byte identically.
    const bool alike =
        choices[c].key == winner.key &&
        KeyIsZeroOver(winner.key, std::min(layout.header, winner.layout.header),
                      std::max(layout.header, winner.layout.header)) &&
        KeyIsZeroOver(winner.key, std::min(endOf(layout), endOf(winner.layout)),
                      std::max(endOf(layout), endOf(winner.layout)));
    // A differing choice holding as many chunks leaves the checksums undecided.
    if (!alike && holding[c] >= holding[best]) return std::nullopt;
  }
  return winner;
}
