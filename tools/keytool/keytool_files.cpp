/*
 * Gives the key tool's commands whole-file and bounded reads, file writes, in-place scrambling of
 * key bytes, and the error line with its exit code. Reads succeed unless the stream went bad, so
 * reaching end of file still counts as success.
 */
#include "tools/keytool/keytool_files.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "cleaner/name_rules.h"
#include "crypto/key_scrambling.h"
#include "platform/text.h"
#include "targets/path_helpers.h"

int Fail(const std::string& message) {
  std::cerr << "vaultmoth-keytool: " << message << "\n";
  return kFailed;
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool ReadStart(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.clear();
  // Grows the buffer one 1 MiB piece at a time, so a huge limit costs memory only as data arrives.
  // For example, a 1.5 MiB file with a 3 MiB limit reads 1 MiB, then 0.5 MiB, and stops at end of
  // file.
  constexpr std::size_t kPiece = 1 << 20;
  while (bytes.size() < limit && in) {
    const std::size_t at = bytes.size();
    bytes.resize(at + static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit - at)));
    in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(bytes.size() - at));
    bytes.resize(at + static_cast<std::size_t>(in.gcount()));
  }
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check makes a failed final flush count as a failed write.
  out.close();
  return static_cast<bool>(out);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> Scrambled(std::vector<std::uint8_t> bytes) {
  ScrambleKeyData(bytes.data(), bytes.size());
  return bytes;
}

std::string LoweredExtensionOf(const std::string& path) {
  const std::wstring widePath = platform::FromNative(path);
  const std::wstring name(FileNameOf(widePath));
  const std::size_t dot = name.rfind(L'.');
  // A name such as ".keys", whose only dot is first, has no extension.
  if (dot == std::wstring::npos || dot == 0) return {};
  return platform::ToNative(LoweredExtension(name));
}
