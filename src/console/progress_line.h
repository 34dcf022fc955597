#pragma once
// One redrawn console line per treated file. (Interim: plain-text form.)
#include <string>

class ProgressLine {
 public:
  explicit ProgressLine(const std::wstring& label);
  void SetPercent(int percent);
  void MarkDone();
  void MarkError();
};
