#pragma once
// What the key tool's commands share: reading and writing whole files,
// scrambling what they write, and the failure line with its exit code.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Prints "vaultmoth-keytool: <message>" on standard error; returns kFailed.
int Fail(const std::string& message);

bool ReadFile(const std::string& path, std::string& bytes);
// At most the first `limit` bytes.
bool ReadStart(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes);
bool WriteFile(const std::string& path, const std::string& bytes);
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

std::vector<std::uint8_t> Scrambled(std::vector<std::uint8_t> bytes);

// The text after the last "." of the file name, A-Z lowered; empty when
// there is none or the name starts with its only dot.
std::string LoweredExtensionOf(const std::string& path);
