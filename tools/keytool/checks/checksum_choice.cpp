/*
 * Picks, among XOR key and layout choices, the one that the files' own checksums favour.
 * PartsHolding counts the checked parts that hold under each choice across all files, with
 * ruled-out choices left at 0. ChecksumWinner then returns the top choice only when every other
 * choice that is still weighed and decrypts differently holds strictly fewer parts. The holding
 * counts must be indexed like `choices`.
 */
#include "tools/keytool/checks/checksum_choice.h"

#include <algorithm>

std::vector<std::size_t> PartsHolding(const std::vector<CheckedFile>& files, const std::vector<XorChoice>& choices,
                                      std::uint64_t through, const std::vector<bool>& ruledOut) {
  std::vector<std::size_t> holding;
  for (std::size_t c = 0; c < choices.size(); ++c) {
    std::size_t parts = 0;
    // A `ruledOut` shorter than `choices` leaves the extra choices weighed; ruled-out ones run no
    // checks.
    if (c >= ruledOut.size() || !ruledOut[c]) {
      for (const CheckedFile& file : files)
        parts += file.count(file.bytes, choices[c].key, choices[c].layout, through).holding;
    }
    holding.push_back(parts);
  }
  return holding;
}

std::optional<XorChoice> ChecksumWinner(const std::vector<std::size_t>& holding, const std::vector<XorChoice>& choices,
                                        std::uint64_t longest, const std::vector<bool>& ruledOut) {
  if (choices.empty()) return std::nullopt;
  const auto weighed = [&](std::size_t c) { return c >= ruledOut.size() || !ruledOut[c]; };
  // On a tie, max_element gives the first index; the loop below then refuses any tie with a choice
  // that decrypts differently.
  const auto best = static_cast<std::size_t>(std::max_element(holding.begin(), holding.end()) - holding.begin());
  if (holding[best] == 0) return std::nullopt;
  const XorChoice& winner = choices[best];
  const auto endOf = [&](const XorLayout& layout) { return layout.open ? longest : layout.end; };
  for (std::size_t c = 0; c < choices.size(); ++c) {
    const XorLayout& layout = choices[c].layout;
    // Where the key is zero, bytes inside and outside the layout come out alike, so two layouts
    // differing only there decrypt the files the same and do not compete; the winner is alike with
    // itself.
    const bool alike = choices[c].key == winner.key &&
                       KeyIsZeroOver(winner.key, std::min(layout.header, winner.layout.header),
                                     std::max(layout.header, winner.layout.header)) &&
                       KeyIsZeroOver(winner.key, std::min(endOf(layout), endOf(winner.layout)),
                                     std::max(endOf(layout), endOf(winner.layout)));
    if (!alike && weighed(c) && holding[c] >= holding[best]) return std::nullopt;
  }
  return winner;
}

std::optional<XorChoice> ChecksumWinner(const std::vector<CheckedFile>& files, const std::vector<XorChoice>& choices,
                                        std::uint64_t through, std::uint64_t longest,
                                        const std::vector<bool>& ruledOut) {
  // With no files there are no checks to run and no winner.
  if (files.empty()) return std::nullopt;
  return ChecksumWinner(PartsHolding(files, choices, through, ruledOut), choices, longest, ruledOut);
}
