#pragma once
// Which structure check a file's type has. Strong ones (checksums, or
// structure as strict) choose a layout edge and vouch for a key; weaker
// ones, over coded image data that a few wrong bytes often leave decodable,
// catch a wrong key and help choose an edge only where no wrong one nearby
// holds as many parts.
#include "tools/keytool/checks/checksum_choice.h"
#include "typecheck/file_signatures.h"

// PNG images, zip archives, PDF and compound files; null for other types.
ChecksumCount StrongCheckOf(const FileSignature* signature);
// JPEG scans and GIF images; null for other types. Made for one file: the
// JPEG check remembers where its scans start.
ChecksumCount BreakingCheckOf(const FileSignature* signature);
// Whether the type is a zip archive, whose local headers the directory tells.
bool IsZip(const FileSignature* signature);
