#pragma once
// Office documents of the older kind (doc, xls, ppt) are compound files: a
// header, then sectors, whose allocation table chains the sectors of each
// stream. Most entries point to the next sector, and no sector follows two
// others: one byte decrypted wrongly, or left encrypted, makes an entry
// point nowhere, twice to one sector, or away from a table sector.
#include <cstdint>

#include "tools/keytool/checks/checksum_choice.h"

// Of the header, which lists the allocation table's sectors, and the table
// as a whole, the parts that hold when the file is decrypted with `key` over
// `layout`: the table counts when its first sector starts at `through` or
// before, and only after the header holds. 0 when the decrypted file does not
// start as a compound file (its signature and the header's fixed fields), or
// its table is spread over more sectors than the header lists.
CheckedParts CompoundPartsThatHold(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through);
