/*
 * Turns key entries into the binary container and parses them back. RecordBody lays out one entry,
 * writing every length and number with PutLe32, and Container puts each body behind a length that
 * counts its own four bytes. ReadContainer walks those lengths with a bounds-checked Cursor and
 * hands each body to ReadRecordBody, which must use up exactly the bytes it is given. Failures
 * come back as text from Stop, naming the byte offset where parsing gave up.
 */
#include "tools/keytool/container_format.h"

#include "crypto/key_container.h"

namespace {

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return position_ == size_; }
  std::size_t Position() const { return position_; }
  // Compares n against the bytes left rather than computing position_ + n, so a huge n cannot wrap
  // around and pass; on nullptr the position is left unchanged.
  const std::uint8_t* Take(std::size_t n) {
    if (n > size_ - position_) return nullptr;
    position_ += n;
    return data_ + position_ - n;
  }
  // v is written only when four bytes remain, with the first byte as the lowest.
  bool Take32(std::uint32_t& v) {
    const std::uint8_t* p = Take(4);
    if (p != nullptr) {
      v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
          static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    return p != nullptr;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Always returns false, so callers can return its result directly.
bool Stop(std::string& error, const std::string& what, std::size_t at) {
  error = what + " at byte " + std::to_string(at);
  return false;
}

}  // namespace

std::vector<std::uint8_t> RecordBody(const KeyEntry& entry) {
  std::vector<std::uint8_t> body = {
      static_cast<std::uint8_t>(entry.mode | (entry.regionIsLowerBound ? kRegionLowerBoundFlag : 0))};
  PutLe32(body, static_cast<std::uint32_t>(entry.key.size()));
  body.insert(body.end(), entry.key.begin(), entry.key.end());
  // The name length counts the terminating zero written below, so an empty name is stored as
  // length 1 followed by a single zero byte.
  PutLe32(body, static_cast<std::uint32_t>(entry.name.size() + 1));
  body.insert(body.end(), entry.name.begin(), entry.name.end());
  body.push_back(0);
  for (const std::uint32_t v : {entry.headerLength, entry.regionLength, entry.rounds, entry.blockSize}) PutLe32(body, v);
  return body;
}

std::vector<std::uint8_t> Container(const std::vector<KeyEntry>& entries) {
  std::vector<std::uint8_t> out;
  for (const KeyEntry& entry : entries) {
    const std::vector<std::uint8_t> body = RecordBody(entry);
    // The prefix counts itself: a 10-byte body is stored behind the value 14.
    PutLe32(out, static_cast<std::uint32_t>(body.size() + 4));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

bool ReadRecordBody(const std::uint8_t* body, std::size_t length, KeyEntry& entry, std::string& error) {
  Cursor in(body, length);
  const std::uint8_t* mode = in.Take(1);
  // The lower-bound flag is masked off before the range check; a missing mode byte yields kind 0.
  const auto kind = static_cast<std::uint8_t>(mode == nullptr ? 0 : *mode & ~kRegionLowerBoundFlag);
  if (kind < Xor || kind > CryptoApi) return Stop(error, "no known mode byte", 0);
  entry.mode = kind;
  entry.regionIsLowerBound = (*mode & kRegionLowerBoundFlag) != 0;
  std::uint32_t keyLength = 0, nameLength = 0;
  const std::uint8_t* key = nullptr;
  if (!in.Take32(keyLength) || (key = in.Take(keyLength)) == nullptr) return Stop(error, "key runs past the end", 1);
  entry.key.assign(key, key + keyLength);
  const std::size_t nameAt = in.Position();
  const std::uint8_t* name = nullptr;
  // A length of 0 is refused because the name must at least hold its zero, and so is a last byte
  // other than zero; nameAt points at the length field for the error.
  if (!in.Take32(nameLength) || nameLength == 0 || (name = in.Take(nameLength)) == nullptr || name[nameLength - 1] != 0) {
    return Stop(error, "bad name field", nameAt);
  }
  entry.name.assign(reinterpret_cast<const char*>(name), nameLength - 1);
  if (!in.Take32(entry.headerLength) || !in.Take32(entry.regionLength) || !in.Take32(entry.rounds) ||
      !in.Take32(entry.blockSize)) {
    return Stop(error, "numbers run past the end", in.Position());
  }
  // Bytes left over after the four numbers make the body invalid.
  if (!in.AtEnd()) return Stop(error, "unexpected bytes after the block size", in.Position());
  return true;
}

bool ReadContainer(const std::vector<std::uint8_t>& container, std::vector<KeyEntry>& entries, std::string& error) {
  Cursor in(container.data(), container.size());
  while (!in.AtEnd()) {
    const std::size_t at = in.Position();
    std::uint32_t entryLength = 0;
    const std::uint8_t* body = nullptr;
    // A length below 4 cannot cover its own prefix, and it is refused before entryLength - 4 could
    // wrap.
    if (!in.Take32(entryLength) || entryLength < 4 || (body = in.Take(entryLength - 4)) == nullptr) {
      return Stop(error, "bad entry length", at);
    }
    KeyEntry entry;
    if (!ReadRecordBody(body, entryLength - 4, entry, error)) {
      // The key index is the number of entries already read, counted from 0.
      error = "key " + std::to_string(entries.size()) + ": " + error;
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}
