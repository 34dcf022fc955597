#pragma once
// Where the bytes themselves cannot tell a layout edge or the key's constant,
// checksums inside the files can: a PNG chunk or a zip entry whose checksum
// holds under one choice and breaks under the others settles it. A checksum
// holding by chance is as rare as one in 2^32.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tools/keytool/recovery/xor_layout.h"

// What a file's checked parts (chunks, entries) say when it is decrypted
// with `key` over `layout`: how many hold from its start on, counted up to
// the one that holds offset `through`, and whether the count ended because
// one broke, rather than at `through`, at the file's end or at a part too
// long to check.
struct CheckedParts {
  std::size_t holding = 0;
  bool broken = false;
  // How many bytes a check that decodes them read to tell: what weighing a
  // choice by it costs. 0 from checks that are cheap.
  std::uint64_t read = 0;
};
// A file's check; it may remember what earlier calls on the same file
// learned.
using ChecksumCount =
    std::function<CheckedParts(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through)>;

struct CheckedFile {
  FileBytes bytes;
  ChecksumCount count;
};

// A key and layout the recovery weighs.
struct XorChoice {
  PhaseKey key{};
  XorLayout layout;
};

// How many checked parts hold under each choice, counted up to `through`;
// 0 under the choices that `ruledOut` marks.
std::vector<std::size_t> PartsHolding(const std::vector<CheckedFile>& files, const std::vector<XorChoice>& choices,
                                      std::uint64_t through, const std::vector<bool>& ruledOut = {});

// Of choices that the bytes themselves cannot tell apart, the one under
// which the most checked parts hold, when every choice that decrypts the
// files differently breaks one more at least; none otherwise. An open layout
// counts as ending at `longest`. Choices that `ruledOut` marks (the bytes
// tell them from the others after all) neither win nor stand in the way.
std::optional<XorChoice> ChecksumWinner(const std::vector<std::size_t>& holding, const std::vector<XorChoice>& choices,
                                        std::uint64_t longest, const std::vector<bool>& ruledOut = {});
std::optional<XorChoice> ChecksumWinner(const std::vector<CheckedFile>& files, const std::vector<XorChoice>& choices,
                                        std::uint64_t through, std::uint64_t longest,
                                        const std::vector<bool>& ruledOut = {});
