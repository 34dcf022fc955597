#include "targets/scan_iterator.h"

#include <algorithm>
#include <cwchar>
#include <optional>

#include "log/loggable_items.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/file.h"
#include "platform/path_separator.h"
#include "platform/text.h"
#include "targets/wildcard.h"

namespace {

constexpr wchar_t kSeparator = platform::kPathSeparator;
const std::wstring kRootDirectory(1, kSeparator);

bool IsDotName(const std::wstring& name) { return name == L"." || name == L".."; }

std::wstring Join(const std::wstring& directory, const std::wstring& name) {
  if (!directory.empty() && directory.back() == kSeparator) return directory + name;
  return directory + kSeparator + name;
}

// The directory a missing or unlistable target is reported by: the text before
// its last separator, or the target itself when it has none.
std::wstring ReportedDirectoryOf(const std::wstring& target) {
  const std::size_t separator = target.rfind(kSeparator);
  if (separator == std::wstring::npos) return target;
  return separator == 0 ? kRootDirectory : target.substr(0, separator);
}

void LogCannotScan(const std::wstring& path, platform::ErrorCode error) {
  std::wstring line = L"cannot scan : [" + Printable(path) + L"]";
  if (error != 0) line += L" (error " + std::to_wstring(error) + L")";
  LogLine(Severity::Error, line);
}

}  // namespace

ScanIterator::ScanIterator(const std::wstring& target, bool recursive) : recursive_(recursive) {
  const std::size_t separator = target.rfind(kSeparator);
  const std::wstring lastName = separator == std::wstring::npos ? target : target.substr(separator + 1);
  const auto attributes = platform::GetPathAttributes(target);
  const bool isPattern = lastName.find(L'*') != std::wstring::npos || (!attributes && HasWildcard(lastName));

  if (isPattern) {
    const std::wstring parent = separator == std::wstring::npos ? L"."
                                : separator == 0                ? kRootDirectory
                                                                : target.substr(0, separator);
    if (!platform::IsOnWalkableFileSystem(parent)) {
      LogCannotScan(target, 0);
      return;
    }
    const bool hasDirectory = separator != std::wstring::npos;
    if (!OpenListing(parent, hasDirectory ? parent : std::wstring(), hasDirectory, &lastName)) {
      PushFailedRoot(ReportedDirectoryOf(target));
    }
    return;
  }

  if (!platform::IsOnWalkableFileSystem(attributes ? target : ReportedDirectoryOf(target))) {
    LogCannotScan(target, 0);
    return;
  }
  if (!attributes) {
    PushFailedRoot(ReportedDirectoryOf(target));
  } else if (attributes->isDirectory) {
    if (!OpenListing(target, target, true, nullptr)) PushFailedRoot(target);
  } else if (attributes->isRegular) {
    PushSingle(target, ItemKind::File);
  } else if (attributes->isSymlink) {
    // Named on the command line, a link stands for the file it leads to; the
    // real path is handed on because files are opened without following links.
    const std::optional<std::wstring> real = platform::ResolveRegularFile(target);
    PushSingle(real ? *real : target, real ? ItemKind::File : ItemKind::Invalid);
  } else {
    PushSingle(target, ItemKind::Invalid);
  }
}

bool ScanIterator::OpenListing(const std::wstring& openPath, const std::wstring& prefix, bool hasDirectory,
                               const std::wstring* pattern) {
  platform::Directory directory = platform::OpenDirectory(openPath);
  std::vector<platform::DirectoryItem> listing;
  if (!directory.IsOpen() || !platform::ReadDirectory(directory, listing)) return false;

  Level level;
  for (const wchar_t* dot : {L".", L".."}) {
    if (pattern == nullptr || MatchesWildcard(*pattern, dot)) {
      level.items.push_back(Item{dot, ItemKind::Directory, std::wcslen(dot)});
    }
  }
  const std::size_t dotCount = level.items.size();
  for (platform::DirectoryItem& found : listing) {
    if (IsDotName(found.name)) continue;
    if (pattern != nullptr && !MatchesWildcard(*pattern, found.name)) continue;
    if (found.kind == platform::EntryKind::Directory) {
      level.items.push_back(Item{std::move(found.name), ItemKind::Directory, found.nativeSize});
    } else if (found.kind == platform::EntryKind::Regular) {
      level.items.push_back(Item{std::move(found.name), ItemKind::File, found.nativeSize});
    }
  }
  if (level.items.empty()) return false;
  std::sort(level.items.begin() + static_cast<std::ptrdiff_t>(dotCount), level.items.end(),
            [](const Item& a, const Item& b) { return a.name < b.name; });

  level.id = directory.Id();
  level.hasDirectory = hasDirectory;
  path_ = prefix;
  level.pathLength = path_.size();
  level.nativeLength = platform::ToNative(prefix).size();
  levels_.push_back(std::move(level));
  open_ = std::move(directory);
  Settle();
  return true;
}

void ScanIterator::PushSingle(const std::wstring& path, ItemKind kind) {
  Level level;
  level.hasDirectory = false;
  level.items.push_back(Item{path, kind, 0});
  levels_.push_back(std::move(level));
}

void ScanIterator::PushFailedRoot(const std::wstring& directory) {
  const auto attributes = platform::GetPathAttributes(directory);
  if (attributes && attributes->isDirectory) {
    LogLine(Severity::Error, L"consistency error: " + LogHex(attributes->word, 8).ToString());
  }
  PushSingle(directory, ItemKind::Invalid);
}

ScanEntry ScanIterator::operator*() const {
  const Level& level = levels_.back();
  const Item& item = level.items[level.current];
  return ScanEntry{PathOf(level, item), item.kind == ItemKind::Directory, item.kind != ItemKind::Invalid};
}

ScanIterator& ScanIterator::operator++() {
  if (levels_.empty()) return *this;
  if (Descend()) return *this;
  ++levels_.back().current;
  Settle();
  return *this;
}

bool ScanIterator::Descend() {
  Level& level = levels_.back();
  const Item& item = level.items[level.current];
  if (!recursive_ || item.kind != ItemKind::Directory || IsDotName(item.name)) return false;

  const std::wstring path = PathOf(level, item);
  if (!open_.IsOpen()) {
    LogCannotScan(path, level.lostError);
    return false;
  }
  platform::Directory child = platform::OpenSubdirectory(open_, item.name);
  if (!child.IsOpen()) {
    LogCannotScan(path, platform::LastError());
    return false;
  }
  const platform::DirectoryId id = child.Id();
  // Only a bind mount can lead back into the walk's own stack; it is not entered.
  const bool onStack = std::any_of(levels_.begin(), levels_.end(), [&](const Level& l) { return l.id == id; });
  if (onStack || (id.device != level.id.device && !platform::IsWalkableFileSystem(child))) {
    LogCannotScan(path, 0);
    return false;
  }
  std::vector<platform::DirectoryItem> listing;
  if (!platform::ReadDirectory(child, listing)) {
    LogCannotScan(path, platform::LastError());
    return false;
  }

  Level next;
  next.items.push_back(Item{L".", ItemKind::Directory, 1});
  next.items.push_back(Item{L"..", ItemKind::Directory, 2});
  for (platform::DirectoryItem& found : listing) {
    if (IsDotName(found.name)) continue;
    if (found.kind == platform::EntryKind::Directory) {
      next.items.push_back(Item{std::move(found.name), ItemKind::Directory, found.nativeSize});
    } else if (found.kind == platform::EntryKind::Regular) {
      next.items.push_back(Item{std::move(found.name), ItemKind::File, found.nativeSize});
    }
  }
  std::sort(next.items.begin() + 2, next.items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
  next.id = id;
  next.nativeLength = level.hasDirectory ? level.nativeLength + 1 + item.nativeSize : item.nativeSize;
  path_ = path;
  next.pathLength = path_.size();
  levels_.push_back(std::move(next));
  // Only the deepest directory stays open; its parent is reopened through ".."
  // on the way back, so depth costs no descriptors.
  open_ = std::move(child);
  Settle();
  return true;
}

void ScanIterator::Settle() {
  while (!levels_.empty()) {
    Level& level = levels_.back();
    while (level.current < level.items.size() && TooLongForSystem(level, level.items[level.current])) {
      // The cleaner opens files by path; one the system cannot name is reported here.
      LogCannotScan(PathOf(level, level.items[level.current]), platform::PathTooLongError());
      ++level.current;
    }
    if (level.current < level.items.size()) return;
    Pop();
    // The parent stood on the directory just finished.
    if (!levels_.empty()) ++levels_.back().current;
  }
}

void ScanIterator::Pop() {
  const platform::ErrorCode childLost = levels_.back().lostError;
  levels_.pop_back();
  if (levels_.empty()) {
    open_.Close();
    path_.clear();
    return;
  }
  Level& parent = levels_.back();
  path_.resize(parent.pathLength);
  if (!open_.IsOpen()) {
    parent.lostError = childLost;
    return;
  }
  platform::Directory up = platform::OpenSubdirectory(open_, L"..");
  open_.Close();
  if (!up.IsOpen()) {
    parent.lostError = platform::LastError();
  } else if (up.Id() == parent.id) {
    open_ = std::move(up);
  }
  // A parent that moved away meanwhile is not searched for: its remaining
  // subdirectories are reported as not scanned.
}

std::wstring ScanIterator::PathOf(const Level& level, const Item& item) const {
  return level.hasDirectory ? Join(path_, item.name) : item.name;
}

bool ScanIterator::TooLongForSystem(const Level& level, const Item& item) const {
  if (item.kind != ItemKind::File || !level.hasDirectory) return false;
  return level.nativeLength + 1 + item.nativeSize > platform::MaxPathBytes();
}

bool ScanIterator::operator==(const ScanIterator& other) const {
  if (recursive_ != other.recursive_ || levels_.size() != other.levels_.size()) return false;
  if (levels_.empty()) return true;
  if (path_ != other.path_) return false;
  for (std::size_t i = 0; i < levels_.size(); ++i) {
    const Level& mine = levels_[i];
    const Level& theirs = other.levels_[i];
    if (mine.items[mine.current].name != theirs.items[theirs.current].name) return false;
  }
  return true;
}
