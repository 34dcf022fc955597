#pragma once
// Names that files written but not yet committed will create, replace or
// move: their inputs, outputs, temporaries and backup names. A file whose own
// names meet one of them must wait until those files are committed, or one
// commit would destroy what another moves.
#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include "platform/directory.h"

class NameClaims {
 public:
  void Claim(const platform::DirectoryId& folder, const std::wstring& name);
  bool Claimed(const platform::DirectoryId& folder, const std::wstring& name) const;
  void Release(const platform::DirectoryId& folder, const std::wstring& name);

 private:
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::wstring>, std::less<>> names_;
};
