#pragma once
// PNG chunks carry a CRC of their type and data. Decrypted with the right key
// and layout every chunk's CRC holds; one byte decrypted wrongly, or left
// encrypted, breaks the chunk that holds it. Where the bytes next to an edge
// of the region say nothing (compressed image data), the CRC still does.
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/keytool/xor_layout.h"

// PNG chunks, from the signature on, whose CRC holds when the file is
// decrypted with `key` over `layout`: counted up to and including the chunk
// that holds offset `through`, and no further than the first that fails.
// 0 when the decrypted file does not start with the PNG signature.
std::size_t PngChunksThatHold(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through);

// A key and layout the recovery weighs.
struct XorChoice {
  PhaseKey key{};
  XorLayout layout;
};

// Of choices that the bytes themselves cannot tell apart, the one under
// which the most chunks of the PNG files hold (up to the chunk that holds
// offset `through`), when every choice that decrypts the files differently
// breaks one more at least; none otherwise. A chunk holding by chance is as
// rare as one in 2^32. An open layout counts as ending at `longest`.
std::optional<XorChoice> ChecksumWinner(const std::vector<FileBytes>& pngs, const std::vector<XorChoice>& choices,
                                        std::uint64_t through, std::uint64_t longest);
