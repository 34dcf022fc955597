/*
 * Setup shared by the fuzz targets. FuzzScratchDir makes one temporary directory per process and
 * removes it at exit. KeepRunLogOpen opens the run log there, and the other helpers write files
 * into it. LoadTestKeys turns the key list file into a KeySet, aborting on any parse error.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "log/log_file.h"
#include "platform/text.h"
#include "tools/keytool/key_list.h"

const std::string& FuzzScratchDir() {
  // A plain array: it outlives the string, for the removal at exit.
  static char pattern[] = "/tmp/vaultmoth-fuzz-XXXXXX";
  // Runs once, on the first call. mkdtemp replaces the Xs in place, so pattern then holds the real
  // path that the exit handler removes.
  static const std::string dir = [] {
    if (::mkdtemp(pattern) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(pattern); });
    return std::string(pattern);
  }();
  return dir;
}

void KeepRunLogOpen() {
  static unsigned calls = 0;
  // Opens on the first call, then again on every 4096th.
  if (calls++ % 4096 != 0) return;
  // The log is created new each time: the old one goes first.
  const std::string path = FuzzScratchDir() + "/run.log";
  std::remove(path.c_str());
  if (!runLog.Open(platform::FromNative(path))) std::abort();
}

KeySet LoadTestKeys() {
  // The whole list file is read into one string before parsing.
  std::ifstream in(VAULTMOTH_KEY_LIST, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<KeyEntry> entries;
  std::string error;
  if (!ParseKeyList(text.str(), entries, error)) {
    std::fprintf(stderr, "%s: %s\n", VAULTMOTH_KEY_LIST, error.c_str());
    std::abort();
  }
  KeySet keys;
  // Keys keep the list's order, so a key's index is its position in the file.
  for (const KeyEntry& entry : entries) keys.push_back(std::make_unique<KeyRecord>(ToKeyRecord(entry)));
  return keys;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  // Truncates any existing file, and creates new ones readable only by the owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  // write may write only part of the data, so it loops; a zero or failed write aborts.
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}
