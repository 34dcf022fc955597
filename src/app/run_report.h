#pragma once
// The JSON Lines report of a run ("/r FILE"), written as the run goes: one
// object per file the walk hands over, then one with the run's summary. Each
// line reaches the file before the call returns, so a report cut short by a
// crash still holds every file treated until then. Names are UTF-8; a name
// byte that is not valid UTF-8 is written as the run log writes it ("\xNN")
// and the record carries "escaped": true.
#include <string>

#include "cleaner/file_record.h"
#include "cleaner/run_summary.h"

// Creates (or empties) the report; false when it cannot be created. A
// symbolic link under the name is not followed.
bool OpenRunReport(const std::wstring& path);
bool RunReportOpen();
// Nothing when no report is open.
void WriteFileRecord(const FileRecord& record);
void WriteSummaryRecord(const RunSummary& summary, int exitCode);

// One record as its JSON line (without the line end).
std::string FileRecordJson(const FileRecord& record);
