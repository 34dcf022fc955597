#pragma once
// One file as every step on it reaches it: the open folder that holds it and
// its name there. The path is for people (console, log, report) only.
#include <memory>
#include <optional>
#include <string>

#include "platform/directory.h"

struct FileInFolder {
  std::shared_ptr<const platform::Directory> folder;
  std::wstring name;
  std::wstring path;
  // The name is a symbolic link the user typed: the content is read through
  // it, while outputs and the backup are named after the link itself.
  bool followLink = false;
};

// For a file known by a path alone (a tool's argument): its folder is opened
// by the path as given, links in it followed. Nullopt when that fails.
std::optional<FileInFolder> FileAtPath(const std::wstring& path);
