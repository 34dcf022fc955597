/*
 * Asks before replacing an existing non-directory, showing its name shortened to the console width
 * less 16.
 */
#include "cleaner/overwrite_allowed.h"

#include "app/shorten_path.h"
#include "console/console_handler.h"
#include "log/printable.h"

bool OverwriteAllowed(const std::wstring& shown, const std::optional<platform::PathAttributes>& existing) {
  if (!existing || existing->isDirectory) return true;
  const auto width = static_cast<std::uint32_t>(console.width - 16);
  return console.ShowPrompt(L"Do you want to overwrite the following file?", ShortenPath(Printable(shown), width),
                            PromptKind::YesNo, PromptStyle::Warning);
}
