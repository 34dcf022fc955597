#pragma once
// A zip archive's central directory, at its end, gives each entry's place,
// sizes and CRC-32 of its uncompressed content. Decrypted with the right key
// and layout every entry inflates to that size and CRC; one byte decrypted
// wrongly, or left encrypted, breaks the entry that holds it. Office
// documents (docx, xlsx, odt, ...) are such archives.
#include <cstdint>
#include <vector>

#include "tools/keytool/checks/checksum_choice.h"

// Entries, in the order of their places from the start, that hold when the
// file is decrypted with `key` over `layout`: counted up to the one that
// starts at or before offset `through`, and no further than the first that
// breaks. 0 when no central directory is found.
// Keys that the archive's local headers show as it is: the central directory,
// when left plain, tells what each local header holds, so an encrypted one
// gives the key bytes of its offsets. Headers that straddle an edge of the
// region, or seem left plain, give none.
std::vector<PhaseKey> ZipLocalHeaderKeys(FileBytes file);

// The bytes of the local headers that a plain central directory tells, by
// offset.
std::vector<KnownByte> ZipKnownBytes(FileBytes file);

CheckedParts ZipEntriesThatHold(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through);
