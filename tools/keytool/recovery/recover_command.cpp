/*
 * Turns the arguments after "recover" into a key file. It settles on one extension, given or
 * shared by every file, and reads the start of each file. It then asks RecoverXorKey for a key. A
 * found key is copied into a key-list entry, written scrambled to the output path, and printed
 * with a note on how sure it is. Every check before the write returns through Fail, so no file is
 * written unless a key was recovered.
 */
#include "tools/keytool/recovery/recover_command.h"

#include <iostream>

#include "cleaner/name_rules.h"
#include "platform/text.h"
#include "tools/keytool/container_format.h"
#include "tools/keytool/key_list.h"
#include "tools/keytool/recovery/key_recovery.h"
#include "tools/keytool/keytool_files.h"

namespace {

// Files are read up to here: the key and the header show near the start,
// and a region longer than this is rare.
constexpr std::uint64_t kReadLimit = std::uint64_t{64} << 20;

struct RecoverRequest {
  std::vector<std::string> files;
  std::string output;
  std::string extension;
};

// "-o" and "--extension" each take the next argument as their value, and a repeated flag keeps its
// last value. Any other argument is a file name. A flag with no value after it fails, as does a
// request without files or without an output.
bool Parse(const std::vector<std::string>& arguments, RecoverRequest& request) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument != "-o" && argument != "--extension") {
      request.files.push_back(argument);
      continue;
    }
    if (++i == arguments.size()) return false;
    (argument == "-o" ? request.output : request.extension) = arguments[i];
  }
  return !request.files.empty() && !request.output.empty();
}

// The files' common extension, or a message saying why there is none.
bool CommonExtension(const std::vector<std::string>& files, std::string& extension, std::string& error) {
  // `extension` arrives empty from the caller, so the first file sets it and each later file must
  // match it.
  for (const std::string& file : files) {
    const std::string own = LoweredExtensionOf(file);
    if (own.empty()) {
      error = file + " has no extension: give --extension EXT";
      return false;
    }
    if (!extension.empty() && own != extension) {
      error = "the files end in different extensions (." + extension + ", ." + own +
              "): give files of one extension, or --extension EXT";
      return false;
    }
    extension = own;
  }
  return true;
}

// With 5 files and 3 fitting, the first line ends "3 of 5 files restore…; 2 of a type the check
// does not know".
std::string Confidence(const RecoveredXorKey& key, std::size_t files) {
  std::string text = "# " + std::to_string(key.fitting) + " of " + std::to_string(files) +
                     " files restore to a fitting type (" + std::to_string(key.signatureDecrypted) +
                     " with their type's signature decrypted)";
  if (key.fitting < files) {
    text += "; " + std::to_string(files - key.fitting) + " of a type the check does not know";
  }
  text += "\n";
  if (key.regionExact) {
    text += "# region: exactly " + std::to_string(key.regionLength) + " bytes\n";
  } else {
    text += "# region: at least " + std::to_string(key.regionLength) +
            " bytes: every file is encrypted to its end, so a longer file may hold more\n";
  }
  return text;
}

}  // namespace

int RecoverCommand(const std::vector<std::string>& arguments) {
  RecoverRequest request;
  if (!Parse(arguments, request)) return kUsage;
  std::string error;
  if (request.extension.empty() && !CommonExtension(request.files, request.extension, error)) return Fail(error);
  KeyEntry entry;
  // "-" is refused here even when ParseListName would accept it.
  if (request.extension == "-" || !ParseListName(request.extension, entry.name)) {
    return Fail("extension \"" + request.extension + "\" must be lower case and Windows-1252 text");
  }

  std::vector<EncryptedFile> files(request.files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = request.files[i];
    files[i].outputName = OutputNameFor(platform::FromNative(path), platform::FromAnsi(entry.name));
    // An empty name means the path does not end in the chosen extension.
    if (files[i].outputName.empty()) return Fail(path + " does not end in ." + request.extension);
    // Only the first kReadLimit bytes (64 MiB) of each file are read.
    if (!ReadStart(path, kReadLimit, files[i].bytes)) return Fail("can't read " + path);
  }

  const RecoveryOutcome outcome = RecoverXorKey(files);
  if (!outcome.key) return Fail("the files do not determine one key: " + outcome.refusal + "; nothing written");
  const RecoveredXorKey& key = *outcome.key;
  entry.mode = Xor;
  entry.key.assign(key.key.begin(), key.key.end());
  entry.headerLength = key.headerLength;
  entry.regionLength = key.regionLength;
  // An open region was only measured up to the longest file's end, so the entry marks its length
  // as a lower bound.
  entry.regionIsLowerBound = !key.regionExact;
  entry.blockSize = static_cast<std::uint32_t>(key.key.size());
  if (!WriteFile(request.output, Scrambled(RecordBody(entry)))) return Fail("can't write " + request.output);
  std::cout << FormatKeyList({entry}) << Confidence(key, files.size());
  return 0;
}
