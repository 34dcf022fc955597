#pragma once
#include <string>

#include "app/process_guards.h"

void PrintBanner(const std::wstring& name, const std::wstring& version);
void PrintSystemReport(const WindowsVersion& version);
// Upper-cased; empty when it cannot be read.
std::wstring ReadMachineGuid();
