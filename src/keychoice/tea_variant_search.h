#pragma once
// A TEA key's variant comes from the first letter of the file name in the
// ANSI code page of the system that encrypted the file, which need not be
// ours: a Western system turns "Ł" into its best-fit "L", a Cyrillic one "О"
// into 0xCE. When the name starts outside ASCII and the variant derived here
// gives output that fails the type check, the other 255 variants are tried on
// the first blocks; the single one whose output passes is used.
#include <cstdint>
#include <optional>
#include <string>

#include "crypto/key_record.h"
#include "streams/raw_file.h"

// REQUIRES: `key`'s variant is already derived from `path`, the name `input`
// was opened by. Reads the file's start without moving `input`'s position.
// The one other variant whose output passes, when the derived one fails; the
// key keeps its derived variant.
std::optional<std::int32_t> OtherTeaVariant(KeyRecord& key, const std::wstring& path, RawFile& input,
                                            const std::wstring& output);

// The same, and the variant found (if any) set on the key and logged.
void SearchTeaVariant(KeyRecord& key, const std::wstring& path, RawFile& input, const std::wstring& output);
