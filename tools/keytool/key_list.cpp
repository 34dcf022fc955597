/*
 * Parses the text key list into KeyEntry values, writes entries back in that syntax, and turns an
 * entry into the KeyRecord the cleaner loads. ParseKeyList strips comments and blank lines and
 * hands each remaining line to ParseLine. ParseLine checks the seven fields with ParseHex,
 * ParseListName and ParseListNumber. Cipher kinds from kBlobKinds are wrapped by MakeBlob into a
 * plain key blob. FormatKeyList recognises such blobs through KindOfBlob and prints the cipher
 * name and bare key again, and prints any other CryptoApi key as a full blob.
 */
#include "tools/keytool/key_list.h"

#include <cctype>
#include <exception>
#include <sstream>

#include "platform/crypto_provider.h"
#include "platform/text.h"

bool ParseListNumber(const std::string& text, std::uint32_t& value) {
  // Signs are refused first, because stoull would accept a leading minus and negate the value.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  try {
    std::size_t used = 0;
    // Base 0 lets a 0x prefix select hex. used must cover the whole text, so "12k" is refused, and
    // the parse and range exceptions stoull throws become false.
    const unsigned long long v = std::stoull(text, &used, 0);
    if (used != text.size() || v > 0xFFFFFFFFull) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ParseListName(const std::string& text, std::string& name) {
  name.clear();
  // "-" stands for no extension and yields an empty name.
  if (text == "-") return true;
  for (const wchar_t ch : platform::FromNative(text)) {
    const std::uint8_t byte = platform::ToAnsiByte(ch);
    // A '?' that the input did not contain marks a character Windows-1252 lacks; only ASCII A to Z
    // count as upper case here.
    if ((byte == '?' && ch != L'?') || (ch >= L'A' && ch <= L'Z')) return false;
    name += static_cast<char>(byte);
  }
  return true;
}

namespace {

struct BlobKind {
  const char* kind;
  std::uint32_t algorithm;
  std::size_t keyLength;
};

// Each list kind, with its provider algorithm id and the exact key length it takes.
constexpr BlobKind kBlobKinds[] = {
    {"aes128", platform::kCalgAes128, 16}, {"aes192", platform::kCalgAes192, 24},
    {"aes256", platform::kCalgAes256, 32}, {"3des", platform::kCalg3Des, 24},
    {"3des112", platform::kCalg3Des112, 16}, {"des", platform::kCalgDes, 8},
};

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::vector<std::uint8_t> MakeBlob(std::uint32_t algorithm, const std::vector<std::uint8_t>& key) {
  // The blob header is the type, the version and two zero bytes, followed by the algorithm and the
  // key length as little-endian 32-bit values, then the key.
  std::vector<std::uint8_t> blob = {platform::kPlainTextKeyBlob, platform::kCurBlobVersion, 0, 0};
  PutLe32(blob, algorithm);
  PutLe32(blob, static_cast<std::uint32_t>(key.size()));
  blob.insert(blob.end(), key.begin(), key.end());
  return blob;
}

// The cipher kind of a blob this tool would have written, or null.
const BlobKind* KindOfBlob(const std::vector<std::uint8_t>& blob) {
  if (blob.size() < platform::kKeyBlobHeaderSize || blob[0] != platform::kPlainTextKeyBlob ||
      blob[1] != platform::kCurBlobVersion || blob[2] != 0 || blob[3] != 0) {
    return nullptr;
  }
  for (const BlobKind& kind : kBlobKinds) {
    // A blob counts only when its algorithm, stated length and total size all match one kind;
    // anything else prints as "blob".
    if (ReadLe32(blob.data() + 4) == kind.algorithm && ReadLe32(blob.data() + 8) == kind.keyLength &&
        blob.size() == platform::kKeyBlobHeaderSize + kind.keyLength) {
      return &kind;
    }
  }
  return nullptr;
}

bool ParseHex(const std::string& text, std::vector<std::uint8_t>& out) {
  // Empty or odd-length text is refused before out is cleared.
  if (text.empty() || text.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    for (const char c : text.substr(i, 2)) {
      // A character that is not a hex digit gives -1 and refuses the whole text; digits in both
      // upper and lower case are accepted.
      const int digit = std::isxdigit(static_cast<unsigned char>(c)) == 0 ? -1
                        : std::isdigit(static_cast<unsigned char>(c)) != 0 ? c - '0'
                                                                             : std::tolower(c) - 'a' + 10;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xF];
  }
  return out;
}

std::string FormatName(const std::string& name) {
  return name.empty() ? "-" : platform::ToNative(platform::FromAnsi(name));
}

bool ParseLine(const std::string& line, KeyEntry& entry, std::string& error) {
  std::istringstream in(line);
  std::string kind, keyHex, name, header, region, rounds, block, extra;
  // The extra read turns an eighth field into an error, so a line needs exactly seven fields.
  if (!(in >> kind >> keyHex >> name >> header >> region >> rounds >> block) || (in >> extra)) {
    error = "expected 7 fields: kind key-hex extension header-length region-length rounds block-size";
    return false;
  }
  std::vector<std::uint8_t> key;
  if (!ParseHex(keyHex, key)) {
    error = "key is not an even number of hex digits";
    return false;
  }
  if (kind == "xor" || kind == "tea") {
    entry.mode = kind == "xor" ? Xor : Tea;
    entry.key = key;
  } else if (kind == "blob") {
    entry.mode = CryptoApi;
    entry.key = key;
  } else {
    const BlobKind* found = nullptr;
    // Scans every kind and keeps the last match; the kind names are all distinct.
    for (const BlobKind& k : kBlobKinds) found = kind == k.kind ? &k : found;
    if (found == nullptr) {
      error = "unknown kind \"" + kind + "\"";
      return false;
    }
    // A cipher key of the wrong size is refused: des takes 8 bytes, aes256 takes 32.
    if (key.size() != found->keyLength) {
      error = kind + " takes a key of " + std::to_string(found->keyLength) + " bytes";
      return false;
    }
    entry.mode = CryptoApi;
    entry.key = MakeBlob(found->algorithm, key);
  }
  if (!ParseListName(name, entry.name)) {
    error = "extension must be lower case and Windows-1252 text";
    return false;
  }
  if (!ParseListNumber(header, entry.headerLength) || !ParseListNumber(region, entry.regionLength) ||
      !ParseListNumber(rounds, entry.rounds) || !ParseListNumber(block, entry.blockSize)) {
    error = "lengths, rounds and block size must be 32-bit numbers";
    return false;
  }
  return true;
}

}  // namespace

bool ParseKeyList(const std::string& text, std::vector<KeyEntry>& entries, std::string& error) {
  std::istringstream in(text);
  std::string line;
  // number counts every line from 1, blank and comment lines included, so an error names the line
  // as it appears in the text.
  for (int number = 1; std::getline(in, line); ++number) {
    // Everything from the first '#' is dropped, even inside a field.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    KeyEntry entry;
    if (!ParseLine(line, entry, error)) {
      error = "line " + std::to_string(number) + ": " + error;
      return false;
    }
    // Entries are appended to what the caller passed in; after an error, the entries from earlier
    // lines stay in the vector.
    entries.push_back(std::move(entry));
  }
  return true;
}

std::string FormatKeyList(const std::vector<KeyEntry>& entries) {
  std::ostringstream out;
  for (const KeyEntry& entry : entries) {
    std::string kind = entry.mode == Xor ? "xor" : entry.mode == Tea ? "tea" : "blob";
    std::string keyHex = Hex(entry.key.data(), entry.key.size());
    // A recognised blob prints as its cipher and the bytes after the blob header, which ParseLine
    // turns back into the same blob.
    if (const BlobKind* blob = entry.mode == CryptoApi ? KindOfBlob(entry.key) : nullptr) {
      kind = blob->kind;
      keyHex = Hex(entry.key.data() + platform::kKeyBlobHeaderSize, blob->keyLength);
    }
    out << kind << ' ' << keyHex << ' ' << FormatName(entry.name) << ' ' << entry.headerLength << ' '
        << entry.regionLength << ' ' << entry.rounds << ' ' << entry.blockSize;
    // The note follows a '#', so ParseKeyList drops it and the lower-bound flag is not read back.
    if (entry.regionIsLowerBound) out << "  # region: at least " << entry.regionLength << " bytes";
    out << '\n';
  }
  return out.str();
}

KeyRecord ToKeyRecord(const KeyEntry& entry) {
  KeyRecord record;
  record.mode = entry.mode;
  record.keyData = entry.key;
  // variantKey starts as zeros, as long as the key.
  record.variantKey.assign(entry.key.size(), 0);
  // The name is widened from the Windows-1252 bytes that the entry stores.
  record.name = platform::FromAnsi(entry.name);
  record.headerLength = entry.headerLength;
  record.regionLength = entry.regionLength;
  record.rounds = entry.rounds;
  record.blockSize = entry.blockSize;
  record.regionIsLowerBound = entry.regionIsLowerBound;
  return record;
}
