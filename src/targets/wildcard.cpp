#include "targets/wildcard.h"

bool MatchesWildcard(const std::wstring& pattern, const std::wstring& name) {
  // Greedy matching with one backtrack point: linear in practice and never
  // recursive, whatever the number of stars.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::wstring::npos;
  std::size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starAt != std::wstring::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

bool HasWildcard(const std::wstring& text) { return text.find_first_of(L"*?") != std::wstring::npos; }
