// A restored file takes its input's security descriptor: the access its
// users set on the input, whatever the folder would pass on.
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/file_access.h"

namespace platform {
namespace {

constexpr SECURITY_INFORMATION kOwnerAndGroup = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;

HANDLE Handle(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.Native()); }

// Self-relative, as the system hands it out; empty on failure.
std::vector<BYTE> ReadDescriptor(HANDLE file) {
  std::vector<BYTE> descriptor;
  DWORD needed = 0;
  while (!::GetKernelObjectSecurity(file, kOwnerAndGroup | DACL_SECURITY_INFORMATION, descriptor.data(),
                                    static_cast<DWORD>(descriptor.size()), &needed)) {
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor.size()) return {};
    descriptor.resize(needed);
  }
  return descriptor;
}

PSID OwnerOf(std::vector<BYTE>& descriptor) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  return ::GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) ? owner : nullptr;
}

// Null for a descriptor without an access list, which grants everyone everything.
bool ListOf(std::vector<BYTE>& descriptor, ACL*& list) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  list = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor.data(), &present, &list, &defaulted)) return false;
  if (!present) list = nullptr;
  return true;
}

// The copy's entries are its own: nothing it holds comes from its folder.
std::vector<BYTE> OwnEntries(const ACL& list) {
  std::vector<BYTE> copy(list.AclSize);
  std::memcpy(copy.data(), &list, list.AclSize);
  ACL* entries = reinterpret_cast<ACL*>(copy.data());
  for (DWORD i = 0; i < entries->AceCount; ++i) {
    void* entry = nullptr;
    if (::GetAce(entries, i, &entry)) static_cast<ACE_HEADER*>(entry)->AceFlags &= ~INHERITED_ACE;
  }
  return copy;
}

// Whether both lists grant and deny alike, entry by entry; an entry the
// folder passed on counts as the same entry set on the file itself.
bool SameEntries(ACL* a, ACL* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a->AceCount != b->AceCount) return false;
  for (DWORD i = 0; i < a->AceCount; ++i) {
    void* x = nullptr;
    void* y = nullptr;
    if (!::GetAce(a, i, &x) || !::GetAce(b, i, &y)) return false;
    const auto* ex = static_cast<const ACE_HEADER*>(x);
    const auto* ey = static_cast<const ACE_HEADER*>(y);
    if (ex->AceType != ey->AceType || ex->AceSize != ey->AceSize ||
        ((ex->AceFlags ^ ey->AceFlags) & ~INHERITED_ACE) != 0 ||
        std::memcmp(ex + 1, ey + 1, ex->AceSize - sizeof(ACE_HEADER)) != 0) {
      return false;
    }
  }
  return true;
}

// Giving a file to another owner takes the restore privilege, which an
// administrator holds switched off. It is on for this call alone: left on,
// it would also let deletes and renames pass access lists.
bool SetOwnerAndGroup(HANDLE file, SECURITY_DESCRIPTOR& descriptor) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return ::SetKernelObjectSecurity(file, kOwnerAndGroup, &descriptor);
  }
  TOKEN_PRIVILEGES on{};
  on.PrivilegeCount = 1;
  on.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  TOKEN_PRIVILEGES before{};
  DWORD beforeSize = sizeof before;
  const bool switched = ::LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &on.Privileges[0].Luid) &&
                        ::AdjustTokenPrivileges(token, FALSE, &on, sizeof before, &before, &beforeSize);
  const bool set = ::SetKernelObjectSecurity(file, kOwnerAndGroup, &descriptor);
  if (switched) ::AdjustTokenPrivileges(token, FALSE, &before, 0, nullptr, nullptr);
  ::CloseHandle(token);
  return set;
}

// Permissions are in the descriptor; what else a copy must carry over are
// the hidden and system marks. Read-only is left off: it would make the
// later replacing rename fail.
bool CopyMarks(HANDLE from, HANDLE to) {
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(from, FileBasicInfo, &info, sizeof info)) return false;
  const DWORD carried = info.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  FILE_BASIC_INFO update{};  // zero times mean "leave unchanged"
  update.FileAttributes = carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(to, FileBasicInfo, &update, sizeof update);
}

}  // namespace

// Set-id bits have no counterpart here: setIdDropped stays false.
AccessCopy CopyAccess(const FileHandle& from, const FileFacts&, const FileHandle& to) {
  AccessCopy copy;
  std::vector<BYTE> model = ReadDescriptor(Handle(from));
  ACL* modelList = nullptr;
  if (model.empty() || !ListOf(model, modelList)) return copy;
  std::vector<BYTE> list = modelList != nullptr ? OwnEntries(*modelList) : std::vector<BYTE>();
  PSID owner = OwnerOf(model);
  PSID group = nullptr;
  BOOL defaulted = FALSE;
  SECURITY_DESCRIPTOR descriptor{};
  // Protected: the folder's inheritable entries are not added, now or when
  // its own list is changed later.
  if (!::GetSecurityDescriptorGroup(model.data(), &group, &defaulted) ||
      !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorOwner(&descriptor, owner, FALSE) ||
      !::SetSecurityDescriptorGroup(&descriptor, group, FALSE) ||
      !::SetSecurityDescriptorDacl(&descriptor, TRUE, list.empty() ? nullptr : reinterpret_cast<ACL*>(list.data()),
                                   FALSE) ||
      !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return copy;
  }
  // The list must be set; the owner and group where the privilege allows,
  // or we stay the owner.
  if (!::SetKernelObjectSecurity(Handle(to), DACL_SECURITY_INFORMATION, &descriptor)) return copy;
  if (owner != nullptr && group != nullptr) SetOwnerAndGroup(Handle(to), descriptor);
  copy.done = CopyMarks(Handle(from), Handle(to));
  return copy;
}

// The descriptor was whole from the start.
bool SealAccess(const FileHandle&, const FileFacts&) { return true; }

bool GrantsNoMoreThan(const FileHandle& file, const FileFacts& fileFacts, const FileHandle& model,
                      const FileFacts&) {
  if (fileFacts.links != 1) return false;
  std::vector<BYTE> fileDescriptor = ReadDescriptor(Handle(file));
  std::vector<BYTE> modelDescriptor = ReadDescriptor(Handle(model));
  if (fileDescriptor.empty() || modelDescriptor.empty()) return false;
  PSID fileOwner = OwnerOf(fileDescriptor);
  PSID modelOwner = OwnerOf(modelDescriptor);
  ACL* fileList = nullptr;
  ACL* modelList = nullptr;
  return fileOwner != nullptr && modelOwner != nullptr && ::EqualSid(fileOwner, modelOwner) &&
         ListOf(fileDescriptor, fileList) && ListOf(modelDescriptor, modelList) && SameEntries(fileList, modelList);
}

}  // namespace platform
