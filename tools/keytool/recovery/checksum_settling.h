#pragma once
// Where the bytes themselves cannot tell a layout edge or the key's
// constant, the checks inside the files settle it: a choice is taken only
// when it holds more checked parts than every choice that decrypts the files
// differently. The checks also vouch for a key whose bytes the files' byte
// shares cannot tell, and refuse one that breaks them.
#include <optional>
#include <vector>

#include "tools/keytool/checks/checksum_choice.h"
#include "tools/keytool/recovery/key_recovery.h"
#include "tools/keytool/recovery/key_refinement.h"

// A key and layout search that the checks led to, and how sure the key's
// constant is.
struct Settlement {
  PhaseKey key{};
  LayoutSearch search;
  double shiftMargin = 0;
};

class ChecksumSettling {
 public:
  // `requiredMargin`: the odds by which the bytes settled a choice, which
  // the checks then leave alone.
  ChecksumSettling(const std::vector<EncryptedFile>& files, const RefinementInput& input, std::uint64_t longest,
                   double requiredMargin);

  // Headers, or keys the found one may be off from, that the bytes next to
  // the region's edges cannot tell apart. Weighed first: the key XORed with
  // the constants that decrypt a frequent plain byte as the most frequent
  // one (zero runs and 0xFF fill read alike), and with 0x20 or 0xFF at
  // every other byte, which text of two-byte characters (spaces become
  // zeros) and tables of small 16-bit numbers (0xFF high bytes become zeros)
  // read as likelier; when they settle nothing and `everyConstant`, the key
  // XORed with every constant.
  std::optional<Settlement> SettleStart(const PhaseKey& key, const LayoutSearch& search, bool everyConstant) const;
  // Ends of the region that the bytes next to them cannot tell apart.
  std::optional<Settlement> SettleEnd(const PhaseKey& key, const LayoutSearch& search, double shiftMargin) const;

  // Whether the checks vouch for every byte of the key: with the layout
  // decrypted, more checked parts hold than with nothing decrypted, two at
  // least, so that the bytes they cover inside the region reach every
  // offset mod 16. A key with one byte wrong breaks the first part that
  // holds that byte.
  bool Vouched(const PhaseKey& key, const XorLayout& layout) const;

  // The first file in which the key and layout break a checksum, or the
  // structure of a JPEG scan or GIF image.
  std::vector<EncryptedFile>::const_iterator FirstBroken(const PhaseKey& key, const XorLayout& layout) const;

 private:
  OffsetRange HeadersWeighed(const LayoutSearch& search, std::uint64_t reach) const;
  std::optional<XorChoice> LeaderWinner(const std::vector<std::size_t>& holding,
                                        const std::vector<XorChoice>& choices) const;
  std::optional<XorChoice> NearEndWinner(const PhaseKey& key, const LayoutSearch& search) const;
  std::optional<Settlement> SettleStartAmong(const std::vector<PhaseKey>& keys, const LayoutSearch& search,
                                             std::uint64_t reach, std::uint64_t mostChoices) const;

  const std::vector<EncryptedFile>& files_;
  const RefinementInput& input_;
  std::uint64_t longest_;
  double requiredMargin_;
  // The files whose checks weigh `choices` up to `through`: those of JPEG
  // scans and GIF images too, as far as decoding them for every choice is
  // affordable, which the first, the last and two between tell. Only the right
  // choice holds every part, but a wrong one that garbles a few bytes often
  // holds as many.
  std::vector<CheckedFile> Weighing(const std::vector<XorChoice>& choices, std::uint64_t through) const;

  std::vector<CheckedFile> checked_;  // by checksums, which also vouch for a key
  std::vector<CheckedFile> decoded_;  // by the structure of coded data
};
