/*
 * Parses a key container into KeyRecords. The container is a series of entries. Each entry is a
 * little-endian 32-bit length that counts itself, followed by a body. The body holds one mode byte
 * carrying a lower-bound flag, length-prefixed key bytes and name, then four 32-bit fields. Reader
 * bounds every read. LoadKeyContainer appends a record for every framed entry, even a rejected
 * one, and stops at the first framing error.
 */
#include "crypto/key_container.h"

#include <string_view>

#include "log/message.h"
#include "platform/text.h"

namespace {

// Xor and Tea use the first 16 key bytes.
constexpr std::uint32_t kEngineKeyLength = 16;

void Reject(const wchar_t* reason) { LogLine(Severity::Info, std::wstring(L"Key loading: ") + reason); }

// Example: bytes 01 02 00 00 give 0x0201, which is 513.
std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Every take is checked as `n <= end - position`, which cannot wrap.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  const std::uint8_t* Take(std::size_t n) {
    // position_ never exceeds size_, so the subtraction cannot wrap.
    if (n > size_ - position_) return nullptr;
    const std::uint8_t* at = data_ + position_;
    position_ += n;
    return at;
  }
  bool AtEnd() const { return position_ == size_; }
  bool Take32(std::uint32_t& value) {
    const std::uint8_t* at = Take(4);
    // On a short read, value keeps its old content.
    if (at != nullptr) value = ReadLe32(at);
    return at != nullptr;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

bool ParseFields(KeyRecord& record, Reader& in) {
  std::uint32_t keyLength = 0;
  if (!in.Take32(keyLength)) return false;
  const std::uint8_t* key = in.Take(keyLength);
  if (key == nullptr) return false;
  // A zero-length key passes here. The length check in ParseKeyRecord rejects it for Xor and Tea.
  record.keyData.assign(key, key + keyLength);
  // variantKey starts as zeros, with the same length as the key.
  record.variantKey.assign(keyLength, 0);

  std::uint32_t nameLength = 0;
  // The name needs at least its final byte, so a length of 0 is rejected.
  if (!in.Take32(nameLength) || nameLength == 0) return false;
  const std::uint8_t* name = in.Take(nameLength);
  if (name == nullptr) return false;
  // The last byte is the terminating zero and is dropped whatever it holds:
  // key files made elsewhere may end the field without one.
  record.name = platform::LowerAscii(platform::FromAnsi(std::string_view(reinterpret_cast<const char*>(name), nameLength - 1)));

  // Evaluation stops at the first short read, and the fields after it keep their earlier values.
  return in.Take32(record.headerLength) && in.Take32(record.regionLength) && in.Take32(record.rounds) &&
         in.Take32(record.blockSize);
}

}  // namespace

bool ParseKeyRecord(KeyRecord& record, const std::uint8_t* body, std::size_t length) {
  if (length == 0) return false;
  // The stored mode never carries the lower-bound flag. The flag is kept separately below.
  record.mode = static_cast<std::uint8_t>(body[0] & ~kRegionLowerBoundFlag);
  record.regionIsLowerBound = (body[0] & kRegionLowerBoundFlag) != 0;
  if (record.mode != Xor && record.mode != Tea && record.mode != CryptoApi) {
    record.mode = 0;
    Reject(L"unknown mode");
    return false;
  }
  // Bytes left after the last field are not checked.
  Reader in(body + 1, length - 1);
  if (!ParseFields(record, in)) {
    Reject(L"bad format of data");
    return false;
  }
  // CryptoApi keys are exempt from the 16-byte minimum.
  if (record.mode != CryptoApi && record.KeyLength() < kEngineKeyLength) {
    Reject(L"key shorter than 16 bytes");
    return false;
  }
  if (record.blockSize == 0) {
    Reject(L"block size 0");
    return false;
  }
  if (record.mode == Tea && record.rounds > kMaxTeaRounds) {
    Reject(L"more than 1024 rounds");
    return false;
  }
  return true;
}

bool LoadKeyContainer(KeySet& keys, const std::uint8_t* container, std::size_t length) {
  bool result = true;
  Reader in(container, length);
  while (!in.AtEnd()) {
    std::uint32_t entryLength = 0;
    const std::uint8_t* body = nullptr;
    // entryLength counts its own 4 bytes, so 4 means an empty body (which ParseKeyRecord rejects).
    // Values below 4 are refused before the subtraction could wrap.
    if (!in.Take32(entryLength) || entryLength < 4 || (body = in.Take(entryLength - 4)) == nullptr) {
      Reject(L"bad format of data");
      return false;
    }
    auto record = std::make_unique<KeyRecord>();
    // ParseKeyRecord is called first, so every entry is parsed and logged even after an earlier
    // failure.
    result = ParseKeyRecord(*record, body, entryLength - 4) && result;
    // Rejected records are kept too. On a framing error, the records already pushed stay in
    // `keys`.
    keys.push_back(std::move(record));
  }
  return result;
}
