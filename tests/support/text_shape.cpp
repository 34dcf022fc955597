/*
 * Matches text against a pattern in one left-to-right pass without backtracking. Because '+' takes
 * every digit that follows, "+5" never matches "15".
 */
#include "support/text_shape.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool HasShape(const std::string& text, const std::string& pattern) {
  std::size_t t = 0;
  for (const char p : pattern) {
    if (p == '#' || p == '+') {
      if (t == text.size() || !IsDigit(text[t])) return false;
      ++t;
      if (p == '+') {
        while (t < text.size() && IsDigit(text[t])) ++t;
      }
    } else {
      if (t == text.size() || text[t] != p) return false;
      ++t;
    }
  }
  // The pattern matches only if the whole of the text was used up, so trailing characters fail the
  // match.
  return t == text.size();
}
