#pragma once
#include <cstdint>
#include <memory>

#include "cleaner/cleaner_interfaces.h"
#include "crypto/key_record.h"
#include "keychoice/confirmed_variants.h"
#include "keychoice/key_choice.h"
#include "staging/name_claims.h"
#include "staging/space_needs.h"
#include "staging/space_shortages.h"
#include "staging/staged_output.h"

class VaultmothQCleaner : public IUsermodeFileCleaner, public ICustomArgumentParser {
 public:
  static constexpr std::uint32_t kWorkBufferSize = 1000000;

  bool Initialize() override;
  int CheckFile(const std::wstring& path) override { return CheckName(path); }
  // CheckFile for a path or a bare file name: only the extension counts.
  int CheckName(std::wstring_view name);
  int CleanFile(const FileInFolder& file, ProgressLine& progress) override;
  std::wstring GetName() override { return L"Win32/Vaultmoth.Q"; }

  bool ParseArguments(std::list<std::wstring>& arguments) override;
  void PrintUsage() override;

  // The key files are cleaned with: keys[keyId] or the external key; null
  // in the other modes.
  KeyRecord* ActiveKey();
  // The key `path` (open as `input`) is cleaned with: the active key, or in
  // AutoKey mode the stored key chosen for this file.
  KeyChoice KeyFor(const std::wstring& path, RawFile& input);

  // Names that outputs staged but not yet committed will use; no temporary
  // file takes one of them. Set by the driver; none when null.
  const NameClaims* claimedNames = nullptr;
  // After CleanFile returned kCleanStaged: the output, written under its
  // temporary name, and the input's size, for the driver to take; after
  // kCleanInPlace the output in place (no temporary).
  std::unique_ptr<StagedOutput> staged;
  std::uint64_t stagedSize = 0;
  // Keys some file of this run confirmed, with their variants.
  ConfirmedVariants confirmedKeys;
  // Whether a file whose content gives no evidence may wait for the end of
  // the run (kCleanDeferred); the driver turns it off for the last word.
  bool mayDefer = true;
  // Key detection: files for which no stored key was found at all.
  std::uint64_t filesWithoutKey = 0;
  // File systems found too full for an output in this run.
  SpaceShortages spaceShortages;
  // A dry run's outputs, added up by file system.
  SpaceNeeds spaceNeeds;
  // "/r FILE": where the run's report goes; empty for none.
  std::wstring reportPath;
  CleanerMode mode = Unset;
  std::int32_t keyId = 0;
  KeyRecord externalKey;
  KeySet keys;
  std::unique_ptr<std::uint8_t[]> workBuffer;
};
