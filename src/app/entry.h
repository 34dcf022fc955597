#pragma once
#include <functional>
#include <string>
#include <vector>

using RunFunction = std::function<int(const std::vector<std::wstring>&)>;

// Opens the run log in the current directory, frames the run with "Begin" and
// "End", and turns any exception out of `run` into the fatal-error report and
// exit code 255. A log that cannot be created ends the process quietly with 0.
int RunWithRunLog(const std::vector<std::wstring>& arguments, const RunFunction& run);
