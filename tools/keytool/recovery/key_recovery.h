#pragma once
// Recovers a repeating 16-byte XOR key, the plain header's length and the
// encrypted region's length from encrypted files alone. Candidate keys come
// from the files' repeated 16-byte blocks and frequent bytes; each is
// carried to the layout and key bytes that make the files most likely as
// plain documents; the best must then restore every file to a fitting type
// under the cleaner's own type check, and beat every other key, header and
// region end by a wide margin. Anything less is refused: a key that only
// nearly fits would corrupt files while seeming to clean them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One given file: its bytes as far as they were read, and the name its plain
// form gets, whose extension tells its type.
struct EncryptedFile {
  std::vector<std::uint8_t> bytes;
  std::wstring outputName;
};

// The type's signature that the file's output name tells; null for types
// the cleaner's type check does not know.
struct FileSignature;
const FileSignature* SignatureOf(const EncryptedFile& file);

struct RecoveredXorKey {
  std::array<std::uint8_t, 16> key{};  // key[0] goes with the first byte after the header
  std::uint32_t headerLength = 0;
  std::uint32_t regionLength = 0;
  // False when every file is encrypted to its end: the region is at least
  // this long and may be longer.
  bool regionExact = false;
  // Files the key restores to a fitting type, of a type the check knows;
  // of those, how many had bytes of their type's signature encrypted, so
  // that the check saw them decrypted.
  std::size_t fitting = 0;
  std::size_t signatureDecrypted = 0;
};

struct RecoveryOutcome {
  std::optional<RecoveredXorKey> key;
  std::string refusal;  // why the files do not determine one key
};

RecoveryOutcome RecoverXorKey(const std::vector<EncryptedFile>& files);
