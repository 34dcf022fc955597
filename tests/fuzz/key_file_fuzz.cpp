// The single key file parser on arbitrary bytes. A record it accepts is
// used on a block the way a cleaning run would use it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/cipher.h"
#include "crypto/key_container.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeepRunLogOpen();
  std::vector<std::uint8_t> body(data, data + size);
  KeyRecord record;
  if (!ParseKeyRecord(record, body.data(), body.size())) return 0;
  std::uint8_t buffer[4 * kCipherBlockLength] = {};
  EncryptBlock(buffer, record);
  DecryptBuffer(buffer, sizeof buffer, record);
  return 0;
}
