#pragma once
// Facts about the running process.
#include <cstdint>
#include <string>

namespace platform {

// The full path of the program's executable; `fallback` (argv[0]) when the
// system cannot tell.
std::wstring ExecutablePath();
void SetExecutablePathFallback(const std::wstring& fallback);
const std::wstring& ExecutablePathFallback();

std::uint32_t ProcessId();
// Whether a process of that id is running now (it may be another program that
// got the id later); true when it cannot be told.
bool ProcessIsRunning(std::uint32_t processId);

// Readies the process before anything opens a file. Standard input, output
// and error that are closed get the null device, so that no file of ours
// takes their numbers and receives console text. A write to a closed pipe
// or past the file-size limit fails like any other write (dropped, or
// reported and the output removed) instead of ending the process mid-run.
void PrepareProcess();

struct LocalTime {
  int year = 1900;
  int month = 1;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
// The local time now; false and the all-zero fields (year 1900, month 1)
// when the clock cannot be converted.
bool GetLocalTime(LocalTime& time);

}  // namespace platform
