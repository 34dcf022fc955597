#pragma once
// Opens the process-wide run log on a temporary file for the length of a test
// and reads back what was logged.
#include <string>
#include <vector>

#include "support/temp_dir.h"

// The lines of a UTF-16LE log file (after the byte-order mark), decoded to
// UTF-8, split at CR LF. Empty when the file has no byte-order mark.
std::vector<std::string> DecodeLogLines(const std::string& fileBytes);
// A log line without its "[timestamp] - " frame.
std::string LineBody(const std::string& line);

class RunLogCapture {
 public:
  RunLogCapture();
  // Bodies of every line written so far.
  std::vector<std::string> Bodies() const;
  // True when some body equals `body`.
  bool Has(const std::string& body) const;

 private:
  TempDir dir_;
};
