#pragma once
// Where "/b" finds its key file.
#include <string>
#include <vector>

inline constexpr const wchar_t* kKeyFileName = L"decoder.keys";

// In the order they are tried: beside the executable, then in the current
// directory, for an installed copy whose folder its users cannot write.
std::vector<std::wstring> KeyFileCandidates(const std::wstring& executablePath);
