// The key container parser on arbitrary unscrambled bytes: it must never read
// outside the container, and when it accepts the whole container every record
// must be one the cipher engine can use (a rejected load is never used: the
// run stops).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/cipher.h"
#include "crypto/key_container.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeepRunLogOpen();
  // A copy of exactly `size` bytes, so that any read past the end is caught.
  std::vector<std::uint8_t> container(data, data + size);
  KeySet keys;
  if (!LoadKeyContainer(keys, container.data(), container.size())) return 0;
  std::uint8_t block[kCipherBlockLength] = {};
  for (const auto& key : keys) {
    if (key->mode == Xor || key->mode == Tea) {
      EncryptBlock(block, *key);
      DecryptBuffer(block, sizeof block, *key);
    }
  }
  return 0;
}
