#pragma once
// How the run sequence sees the cleaner: prepare it, check and treat files,
// and let it take its own switches out of the command line.
#include <list>
#include <string>

#include "targets/file_in_folder.h"

class ProgressLine;

// CheckFile results.
inline constexpr int kCheckTreat = 0;
inline constexpr int kCheckSkip = 2;  // not a file of this family
inline constexpr int kCheckError = 4;
// CleanFile results; any other value is an internal error.
inline constexpr int kCleanDone = 0;
inline constexpr int kCleanNotDone = 3;  // the reason is already in the log
// Written under a temporary name: made durable, put in place and reported
// together with the other files of its batch.
inline constexpr int kCleanStaged = 1;
// Its output was in place already, as an earlier run cut short left it: the
// input is moved aside with the batch, nothing is written.
inline constexpr int kCleanInPlace = 2;
// Its decrypted content gives no evidence about a key that no file of the run
// has confirmed yet: the driver hands it over again at the end of the run.
inline constexpr int kCleanDeferred = 4;

class IUsermodeFileCleaner {
 public:
  virtual ~IUsermodeFileCleaner() = default;
  virtual bool Initialize() = 0;
  virtual int CheckFile(const std::wstring& path) = 0;
  virtual int CleanFile(const FileInFolder& file, ProgressLine& progress) = 0;
  virtual std::wstring GetName() = 0;
  virtual std::wstring GetDescription() { return {}; }
};

class ICustomArgumentParser {
 public:
  virtual ~ICustomArgumentParser() = default;
  // Removes the cleaner's switches (and their values) from `arguments`; false
  // after a switch error or when no argument is left.
  virtual bool ParseArguments(std::list<std::wstring>& arguments) = 0;
  virtual void PrintUsage() = 0;
};

enum CleanerMode : unsigned { Unset = 0, DetectKeys = 1, ExternalKey = 2, KeyId = 3, AutoKey = 4 };
