/*
 * Keeps the path ExecutablePath falls back on, in a function-local static created on first use.
 */
#include "platform/process.h"

namespace platform {
namespace {
std::wstring& Fallback() {
  static std::wstring fallback;
  return fallback;
}
}  // namespace

void SetExecutablePathFallback(const std::wstring& fallback) { Fallback() = fallback; }
const std::wstring& ExecutablePathFallback() { return Fallback(); }

}  // namespace platform
