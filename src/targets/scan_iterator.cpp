/*
 * Walks one command-line target, which may be a file, a folder, a link or a wildcard pattern, as a
 * stack of levels, each holding a filtered listing, the index of its current item and, within a
 * budget, the folder's open handle. The constructor pushes the first level; operator++ descends
 * into the current directory or advances; Settle skips unreachable items and pops finished levels,
 * so the back level always stands on an item until the stack is empty, which is the end. path_ is
 * the back level's folder path, cut back on each pop. ReopenDeepest restores dropped handles when
 * needed.
 */
#include "targets/scan_iterator.h"

#include <algorithm>
#include <cwchar>

#include "console/report.h"
#include "log/loggable_items.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/file.h"
#include "platform/path_separator.h"
#include "platform/text.h"
#include "targets/file_in_folder.h"
#include "targets/path_helpers.h"
#include "targets/wildcard.h"

namespace {

constexpr wchar_t kSeparator = platform::kPathSeparator;
// Used where a target's only separator is its first character, so "/x" is reported under "/"
// instead of an empty name.
const std::wstring kRootDirectory(1, kSeparator);

// The handle budget: the deepest levels kept open, and how many checkpoints
// of each spacing (16, 256, ...) are kept above them.
constexpr std::size_t kDeepestKept = 4;
constexpr std::size_t kCheckpointSpacing = 16;
constexpr std::size_t kCheckpointsPerSpacing = 2;

bool IsDotName(const std::wstring& name) { return name == L"." || name == L".."; }

std::wstring Join(const std::wstring& directory, const std::wstring& name) {
  // Avoids a doubled separator: "/" and "etc" give "/etc".
  if (!directory.empty() && directory.back() == kSeparator) return directory + name;
  return directory + kSeparator + name;
}

// The directory a missing or unlistable target is reported by: the text before
// its last separator, or the target itself when it has none.
std::wstring ReportedDirectoryOf(const std::wstring& target) {
  const std::size_t separator = target.rfind(kSeparator);
  // Examples: "a/b" gives "a", "/x" gives "/", "x" gives "x".
  if (separator == std::wstring::npos) return target;
  return separator == 0 ? kRootDirectory : target.substr(0, separator);
}

void LogCannotScan(const std::wstring& path, platform::ErrorCode error) {
  std::wstring line = L"cannot scan : [" + Printable(path) + L"]";
  // Error 0 stands for a refusal without a system error, and the code is then left out.
  if (error != 0) line += L" (error " + std::to_wstring(error) + L")";
  Report(Severity::Error, line);
}

}  // namespace

ScanIterator::ScanIterator(const std::wstring& target, bool recursive) : recursive_(recursive) {
  const std::size_t separator = target.rfind(kSeparator);
  const std::wstring lastName = separator == std::wstring::npos ? target : target.substr(separator + 1);
  const auto attributes = platform::GetPathAttributes(target);
  // A name with "*" is always a pattern; other wildcard characters count only when no such path
  // exists, so an existing file whose name has them is taken literally.
  const bool isPattern = lastName.find(L'*') != std::wstring::npos || (!attributes && HasWildcard(lastName));

  if (isPattern) {
    // The pattern is listed in its parent: "." without a separator, the root for "/x*", else the
    // text before the last separator.
    const std::wstring parent = separator == std::wstring::npos ? L"."
                                : separator == 0                ? kRootDirectory
                                                                : target.substr(0, separator);
    if (!platform::IsOnWalkableFileSystem(parent)) {
      LogCannotScan(target, 0);
      return;
    }
    const bool hasDirectory = separator != std::wstring::npos;
    // Without a directory part the prefix is empty, so items are shown by bare name, as typed.
    if (!OpenListing(parent, hasDirectory ? parent : std::wstring(), hasDirectory, &lastName,
                     platform::FinalLink::Follow)) {
      // An empty match list or a failed listing becomes one Invalid item named by its directory.
      PushFailedRoot(ReportedDirectoryOf(target));
    }
    return;
  }

  // For a missing target, the folder it names decides whether the file system may be walked.
  if (!platform::IsOnWalkableFileSystem(attributes ? target : ReportedDirectoryOf(target))) {
    LogCannotScan(target, 0);
    return;
  }
  if (!attributes) {
    PushFailedRoot(ReportedDirectoryOf(target));
  } else if (attributes->isDirectory) {
    // A folder is opened refusing a final link; a link is handled in its own case.
    if (!OpenListing(target, target, true, nullptr, platform::FinalLink::Refuse)) PushFailedRoot(target);
  } else if (attributes->isRegular) {
    PushFile(target, false);
  } else if (attributes->isSymlink) {
    // A link the user typed means what it leads to, under the name typed.
    if (platform::LeadsToRegularFile(target)) {
      PushFile(target, true);
    } else if (!OpenListing(target, target, true, nullptr, platform::FinalLink::Follow)) {
      // A link leading neither to a regular file nor to a listable folder becomes one Invalid
      // item.
      PushSingle(target, ItemKind::Invalid);
    }
  } else {
    PushSingle(target, ItemKind::Invalid);
  }
}

bool ScanIterator::OpenListing(const std::wstring& openPath, const std::wstring& prefix, bool hasDirectory,
                               const std::wstring* pattern, platform::FinalLink finalLink) {
  platform::Directory directory = platform::OpenDirectory(openPath, finalLink);
  std::vector<platform::DirectoryItem> listing;
  // Nothing is pushed on failure; the directory closes when it goes out of scope.
  if (!directory.IsOpen() || !platform::ReadDirectory(directory, listing)) return false;

  Level level;
  level.items = ItemsOf(listing, pattern);
  // Without a pattern "." and ".." are always listed, so an empty list means the pattern matched
  // nothing.
  if (level.items.empty()) return false;
  level.id = directory.Id();
  level.hasDirectory = hasDirectory;
  path_ = prefix;
  level.pathLength = path_.size();
  // The native byte length is kept apart from the wide length, since the too-long check is made in
  // the system's own encoding.
  level.nativeLength = platform::ToNative(prefix).size();
  level.directory = std::make_shared<const platform::Directory>(std::move(directory));
  levels_.push_back(std::move(level));
  Settle();
  return true;
}

std::vector<ScanIterator::Item> ScanIterator::ItemsOf(std::vector<platform::DirectoryItem>& listing,
                                                     const std::wstring* pattern) {
  std::vector<Item> items;
  items.reserve(listing.size() + 2);
  // "." and ".." lead even where the system lists them elsewhere or not at all.
  for (const wchar_t* dot : {L".", L".."}) {
    if (pattern == nullptr || MatchesWildcard(*pattern, dot)) {
      items.push_back(Item{dot, ItemKind::Directory, std::wcslen(dot)});
    }
  }
  for (platform::DirectoryItem& found : listing) {
    // The system's own dot entries are skipped, so they never appear twice.
    if (IsDotName(found.name)) continue;
    if (pattern != nullptr && !MatchesWildcard(*pattern, found.name)) continue;
    // Only directories and regular files are kept; every other kind of entry is left out of the
    // walk.
    if (found.kind == platform::EntryKind::Directory) {
      items.push_back(Item{std::move(found.name), ItemKind::Directory, found.nativeSize});
    } else if (found.kind == platform::EntryKind::Regular) {
      items.push_back(Item{std::move(found.name), ItemKind::File, found.nativeSize});
    }
  }
  return items;
}

void ScanIterator::PushSingle(const std::wstring& path, ItemKind kind, bool followLink, SharedDirectory folder) {
  Level level;
  level.hasDirectory = false;
  // A single-item level has no folder of its own, so PathOf shows the stored path whole.
  level.items.push_back(Item{path, kind, 0, followLink});
  level.directory = std::move(folder);
  levels_.push_back(std::move(level));
}

void ScanIterator::PushFile(const std::wstring& path, bool followLink) {
  const std::optional<FileInFolder> file = FileAtPath(path);
  if (!file) {
    // The folder of a file named on the command line is opened at once, so every later step
    // reaches the file through it.
    LogCannotScan(path, platform::LastError());
    return;
  }
  PushSingle(path, ItemKind::File, followLink, file->folder);
}

void ScanIterator::PushFailedRoot(const std::wstring& directory) {
  const auto attributes = platform::GetPathAttributes(directory);
  // A failed root that is nevertheless a directory is also reported, with its attribute word in
  // hex.
  if (attributes && attributes->isDirectory) {
    Report(Severity::Error, L"consistency error: " + LogHex(attributes->word, 8).ToString());
  }
  PushSingle(directory, ItemKind::Invalid);
}

ScanEntry ScanIterator::operator*() const {
  const Level& level = levels_.back();
  const Item& item = level.items[level.current];
  ScanEntry entry;
  entry.path = PathOf(level, item);
  entry.isDirectory = item.kind == ItemKind::Directory;
  entry.valid = item.kind != ItemKind::Invalid;
  entry.followLink = item.followLink;
  // Only a file entry carries the folder; directories and invalid items get none.
  if (item.kind == ItemKind::File) entry.folder = level.directory;
  return entry;
}

std::optional<ScanIterator::ListedFile> ScanIterator::CurrentListedFile() const {
  const Level& level = levels_.back();
  const Item& item = level.items[level.current];
  // Only a file in a listed folder whose handle is open is returned; the pointer lives as long as
  // that level keeps its shared handle.
  if (item.kind != ItemKind::File || !level.hasDirectory || !level.directory) return std::nullopt;
  return ListedFile{level.directory.get(), item.name};
}

ScanIterator& ScanIterator::operator++() {
  if (levels_.empty()) return *this;
  // A directory is entered before moving on; when entering fails, the walk steps past it.
  if (Descend()) return *this;
  ++levels_.back().current;
  Settle();
  return *this;
}

bool ScanIterator::Descend() {
  Level& level = levels_.back();
  const Item& item = level.items[level.current];
  // "." and ".." are never entered, nor is anything when the walk is not recursive.
  if (!recursive_ || item.kind != ItemKind::Directory || IsDotName(item.name)) return false;

  const std::wstring path = PathOf(level, item);
  // The current level's handle may have been dropped for the budget, so it is reopened first.
  if (!level.directory && !ReopenDeepest()) {
    LogCannotScan(path, level.lostError);
    return false;
  }
  platform::Directory child = platform::OpenSubdirectory(*level.directory, item.name);
  if (!child.IsOpen()) {
    LogCannotScan(path, platform::LastError());
    return false;
  }
  const platform::DirectoryId id = child.Id();
  // Only a bind mount can lead back into the walk's own stack; it is not entered.
  const bool onStack = std::any_of(levels_.begin(), levels_.end(), [&](const Level& l) { return l.id == id; });
  // Crossing to another device is allowed only onto a file system that may be walked.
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
  next.items = ItemsOf(listing, nullptr);
  next.id = id;
  next.directory = std::make_shared<const platform::Directory>(std::move(child));
  // Example: a parent of 10 native bytes and a name of 5 give 16, counting the separator.
  next.nativeLength = level.hasDirectory ? level.nativeLength + 1 + item.nativeSize : item.nativeSize;
  path_ = path;
  next.pathLength = path_.size();
  levels_.push_back(std::move(next));
  // The new level is pushed before the budget is applied, so depth includes it.
  DropHandlesBeyondBudget();
  Settle();
  return true;
}

bool ScanIterator::KeepsHandle(std::size_t index, std::size_t depth) {
  // The top level and the four deepest are always kept: at depth 10, levels 6 to 9.
  if (index == 0 || index + kDeepestKept >= depth) return true;
  // The widest spacing the index is a multiple of decides how far up it is kept.
  std::size_t spacing = 1;
  while (index % (spacing * kCheckpointSpacing) == 0) spacing *= kCheckpointSpacing;
  // A checkpoint is kept while within two spacings of the depth: index 16 at depth 48, not at 49.
  return spacing > 1 && index + kCheckpointsPerSpacing * spacing >= depth;
}

void ScanIterator::DropHandlesBeyondBudget() {
  // One level deeper: at most the level leaving the deepest few and the
  // oldest checkpoint of each spacing fall out of the budget.
  const std::size_t depth = levels_.size();
  auto drop = [&](std::size_t distance) {
    // Each descent moves every level one step further from the deepest, so only a level that just
    // crossed a threshold can need dropping.
    if (distance >= depth) return;
    // Example: at depth 49, distance 32 reaches index 16, whose 16 plus 32 is below 49, so its
    // handle is reset.
    const std::size_t index = depth - 1 - distance;
    if (!KeepsHandle(index, depth)) levels_[index].directory.reset();
  };
  // The level just leaving the deepest four is dropped unless it is a checkpoint.
  drop(kDeepestKept);
  for (std::size_t spacing = kCheckpointSpacing; kCheckpointsPerSpacing * spacing < depth;
       spacing *= kCheckpointSpacing) {
    drop(kCheckpointsPerSpacing * spacing);
  }
}

bool ScanIterator::ReopenDeepest() {
  const std::size_t deepest = levels_.size() - 1;
  std::size_t from = deepest;
  while (from > 0 && !levels_[from].directory) --from;
  platform::Directory passing;  // a level on the way that keeps no handle
  for (std::size_t index = from + 1; index <= deepest; ++index) {
    const Level& parent = levels_[index - 1];
    Level& level = levels_[index];
    // A level kept without a handle is reached through the temporary handle of the step before it.
    const platform::Directory& above = parent.directory ? *parent.directory : passing;
    platform::Directory reopened;
    // A level already lost is not opened again; it keeps its recorded error.
    if (!level.lost) reopened = platform::OpenSubdirectory(above, parent.items[parent.current].name);
    // Moved or replaced since the walk entered it: not searched for.
    if (!reopened.IsOpen() || reopened.Id() != level.id) {
      const platform::ErrorCode error =
          level.lost ? level.lostError : reopened.IsOpen() ? 0 : platform::LastError();
      // Everything below a lost level is lost too, since it can be reached only through it.
      for (std::size_t below = index; below <= deepest; ++below) {
        levels_[below].lost = true;
        levels_[below].lostError = error;
      }
      return false;
    }
    // Only levels within the budget keep the reopened handle; the deepest always does.
    if (KeepsHandle(index, levels_.size())) {
      level.directory = std::make_shared<const platform::Directory>(std::move(reopened));
    } else {
      passing = std::move(reopened);
    }
  }
  return true;
}

void ScanIterator::Settle() {
  while (!levels_.empty()) {
    Level& level = levels_.back();
    while (level.current < level.items.size() && !Reachable(level, level.items[level.current])) ++level.current;
    if (level.current < level.items.size()) return;
    levels_.pop_back();
    if (levels_.empty()) {
      path_.clear();
      return;
    }
    // The parent's path is a prefix of the child's, so cutting restores it.
    path_.resize(levels_.back().pathLength);
    // The parent stood on the directory just finished.
    ++levels_.back().current;
  }
}

bool ScanIterator::Reachable(Level& level, const Item& item) {
  // A file the user could not reach by the path shown for it is reported
  // instead: nobody could check or restore what the run did to it.
  if (TooLongForSystem(level, item)) {
    // Reported as too long instead of being handed out: nobody could reach it by that path to
    // check or restore it.
    LogCannotScan(PathOf(level, item), platform::PathTooLongError());
    return false;
  }
  // Back from a deep subtree, the level's handle may have been dropped.
  if (item.kind == ItemKind::File && level.hasDirectory && !level.directory && !ReopenDeepest()) {
    LogCannotScan(PathOf(level, item), level.lostError);
    return false;
  }
  return true;
}

std::wstring ScanIterator::PathOf(const Level& level, const Item& item) const {
  // A level without a directory part holds complete paths or bare names as its items.
  return level.hasDirectory ? Join(path_, item.name) : item.name;
}

bool ScanIterator::TooLongForSystem(const Level& level, const Item& item) const {
  // Only files in listed folders are checked; single items and directories are not.
  if (item.kind != ItemKind::File || !level.hasDirectory) return false;
  // Example: a folder of 4090 native bytes and a name of 6 give 4097.
  return level.nativeLength + 1 + item.nativeSize > platform::MaxPathBytes();
}

// Two ended walks are equal; otherwise depth, path and the current item's name at every level must
// agree, names being compared instead of indexes.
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
