#pragma once
// vaultmoth-keytool recover <encrypted file>... -o <key-file> [--extension EXT]:
// recovers an XOR key from encrypted files alone, writes it as a scrambled
// key file for "/b" and prints it as a key-list line with how sure it is.
#include <string>
#include <vector>

// `arguments` follow the word "recover". Returns the exit code; kUsage
// without printing anything, for the caller to show the usage.
int RecoverCommand(const std::vector<std::string>& arguments);
