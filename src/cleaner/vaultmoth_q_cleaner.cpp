// Interim: the cleaner's switches are parsed in cleaner_options.cpp once it lands.
#include "cleaner/vaultmoth_q_cleaner.h"

bool VaultmothQCleaner::ParseArguments(std::list<std::wstring>& arguments) { return !arguments.empty(); }
void VaultmothQCleaner::PrintUsage() {}
