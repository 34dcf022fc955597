#pragma once
// One pass over an encrypted file's chunks, decrypting the encrypted region:
// into a staged output, or compared with an output an earlier run left.
#include <cstdint>
#include <string>

#include "console/progress_line.h"
#include "crypto/key_record.h"
#include "keychoice/confirmed_variants.h"
#include "staging/staged_output.h"
#include "streams/raw_file.h"

struct FileToRestore {
  const std::wstring& path;    // the input, as shown
  const std::wstring& output;  // the output, as shown
  RawFile& input;
  const KeyRecord& key;  // its variant set for this file
  std::uint8_t* buffer;  // a work buffer of kWorkBufferSize bytes
  std::uint32_t bufferSize;
  bool forced;  // the type check only warns
  // Keys some file of this run confirmed (its type's mark came out of the
  // cipher), with their variants; a file that confirms its key adds it.
  ConfirmedVariants& confirmedKeys;
  // Whether a file that gives no evidence may wait for the end of the run;
  // otherwise it is judged now.
  bool mayDefer;
};

// Writes the whole decrypted file into `written` (from its start, or only
// the decrypted bytes where it is a clone of the input already), the type
// check judging it before anything can replace an output, and closes it.
// kCleanStaged; kCleanNotDone once the reason is told; kCleanDeferred when
// its content gives no evidence about the key and this run has not yet
// confirmed the key at a variant the file's name allows. A file with no
// evidence of its own whose name allows one confirmed variant is decrypted
// with that variant, whichever the key came with. A file longer than a
// region known only as a lower bound is decrypted to its end and cleaned
// only when its end mark comes out right.
int WriteDecrypted(const FileToRestore& file, StagedOutput& written, bool cloned, ProgressLine& progress);

// The decision WriteDecrypted makes, with nothing written: the sample and
// the end decrypted in memory alone, the plain bytes between them never
// read. kCleanStaged when the file would be cleaned; otherwise as there.
int JudgeDecrypted(const FileToRestore& file, ProgressLine& progress);

// Whether `existing` holds exactly what the input decrypts to: the output of
// an earlier run cut short before it moved the input aside. Reads both from
// their starts. Never for a file longer than a region known only as a lower
// bound: only a whole pass can vouch for such an output.
bool HoldsDecryptedContent(const FileToRestore& file, RawFile& existing);
