/*
 * Claims live in one set keyed by the folder's device and inode plus the name. A duplicate claim
 * is absorbed, and one Release frees it.
 */
#include "staging/name_claims.h"

void NameClaims::Claim(const platform::DirectoryId& folder, const std::wstring& name) {
  names_.emplace(folder.device, folder.inode, name);
}

void NameClaims::Release(const platform::DirectoryId& folder, const std::wstring& name) {
  names_.erase(std::make_tuple(folder.device, folder.inode, name));
}

bool NameClaims::Claimed(const platform::DirectoryId& folder, const std::wstring& name) const {
  return names_.count(std::make_tuple(folder.device, folder.inode, name)) != 0;
}
