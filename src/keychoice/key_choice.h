#pragma once
// Which stored key cleans a file when the user names none. The extension
// names the candidates; when several keys share it, guessing would write a
// garbled file and move the encrypted one aside, so one is taken only when
// the content points to it alone (key detection) and its output passes the
// type check. Otherwise the file stays as it is and the user is told which
// key numbers to try with "/k".
#include <string>

#include "crypto/key_record.h"
#include "streams/raw_file.h"

class VaultmothQCleaner;

// The key a file is cleaned with, or why it is not cleaned.
struct KeyChoice {
  KeyRecord* key = nullptr;
  std::wstring refusal;  // the reason shown after "Not cleaned [path], " when key is null
};

// `input` is the open file `path` names; its position is kept.
// REQUIRES: the cleaner's keys carry their test vectors and its work buffer
// exists (the work buffer's content is used up). Logs the key chosen.
KeyChoice ChooseKey(VaultmothQCleaner& cleaner, const std::wstring& path, RawFile& input);
