// Interim cleaner: the mode switches are not read yet, so it never initialises.
#include "cleaner/vaultmoth_q_cleaner.h"

#include "log/message.h"

bool VaultmothQCleaner::Initialize() {
  LogLine(Severity::Error, L"Init: Mode is not set");
  return false;
}
int VaultmothQCleaner::CheckFile(const std::wstring&) { return kCheckSkip; }
int VaultmothQCleaner::CleanFile(const std::wstring&, ProgressLine&) { return kCleanNotDone; }
