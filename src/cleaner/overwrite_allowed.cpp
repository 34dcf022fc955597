#include "cleaner/overwrite_allowed.h"

#include "app/shorten_path.h"
#include "console/console_handler.h"
#include "log/printable.h"

bool OverwriteAllowed(const std::wstring& name) {
  // lstat: a link under the name counts as something that would be replaced.
  return OverwriteAllowed(name, platform::GetPathAttributes(name));
}

bool OverwriteAllowed(const std::wstring& name, const std::optional<platform::PathAttributes>& existing) {
  if (!existing || existing->isDirectory) return true;
  const auto width = static_cast<std::uint32_t>(console.width - 16);
  return console.ShowPrompt(L"Do you want to overwrite the following file?", ShortenPath(Printable(name), width),
                            PromptKind::YesNo, PromptStyle::Warning);
}
