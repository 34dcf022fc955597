#pragma once
// The start-up banner and the system report, each line to the console and
// then to the run log. A failing write raises LoggerException.
#include <string>

#include "app/process_guards.h"
#include "log/logger.h"

// Blank line, nine logo rows with the name, "Version: " version, "Built: "
// date and the two-line notice from column 47; runLog lines carry no colour.
void PrintBanner(const std::wstring& name, const std::wstring& version);
// "OS: ", "Product Type: ", "WoW64: ", "Machine guid: " lines.
void PrintSystemReport(const WindowsVersion& version);
// Upper-cased; empty when it cannot be read.
std::wstring ReadMachineGuid();

// The date this file was compiled, "Mmm dd yyyy" ("Aug  5 2013").
std::wstring BuildDate();

// The same output into any pair of loggers.
void WriteBanner(ILogger& console, ILogger& log, const std::wstring& name, const std::wstring& version,
                 const std::wstring& buildDate);
void WriteSystemReport(ILogger& console, ILogger& log, const WindowsVersion& version, bool wow64,
                       const std::wstring& machineGuid);
