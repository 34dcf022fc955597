#pragma once
#include <string>

// The executable's file name, extension kept; empty when its path has no separator.
std::wstring ModuleFileName();
// "YYYYMMDD.HHMMSS.PID" from the local time at the call.
std::wstring LogFileStamp();
