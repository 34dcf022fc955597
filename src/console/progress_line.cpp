#include "console/progress_line.h"

#include "console/console_handler.h"

ProgressLine::ProgressLine(const std::wstring& label) { console.Write(label); }
void ProgressLine::SetPercent(int) {}
void ProgressLine::MarkDone() {}
void ProgressLine::MarkError() {}
