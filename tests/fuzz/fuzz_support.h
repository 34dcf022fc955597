#pragma once
// Shared pieces of the fuzz targets: a scratch directory for the whole run,
// the run log kept on a file in it, and the keys of data/keys.txt.
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/key_record.h"

// A directory made once per process under /tmp and removed at exit; its
// path ends without "/".
const std::string& FuzzScratchDir();

// Opens the run log on a file in the scratch directory, and reopens it
// (emptying it) every few thousand calls so that a long run does not fill
// the disk with log lines.
void KeepRunLogOpen();

// Every key of data/keys.txt, as the cleaner would load it.
KeySet LoadTestKeys();

// Writes `size` bytes to `path`, replacing what was there.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);
