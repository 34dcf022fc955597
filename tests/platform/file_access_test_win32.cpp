// Windows only: listed for the cross build in cmake/windows.cmake (its name
// keeps it out of the POSIX test binaries).
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_access.h"

namespace {

namespace fs = std::filesystem;
using platform::FileFacts;
using platform::FileHandle;

std::wstring RunningUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  BYTE buffer[256] = {};
  DWORD size = 0;
  const bool known = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  ::CloseHandle(token);
  wchar_t* text = nullptr;
  if (!known || !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) return L"";
  std::wstring sid = text;
  ::LocalFree(text);
  return sid;
}

// The access list of `path` in the system's text form; empty when unreadable.
std::wstring ListOf(const fs::path& path) {
  DWORD size = 0;
  ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<BYTE> bytes(size);
  wchar_t* text = nullptr;
  if (size == 0 || !::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, bytes.data(), size, &size) ||
      !::ConvertSecurityDescriptorToStringSecurityDescriptorW(bytes.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr)) {
    return L"";
  }
  std::wstring list = text;
  ::LocalFree(text);
  return list;
}

bool SetList(const fs::path& path, const std::wstring& list) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(list.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  const bool set = ::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  ::LocalFree(descriptor);
  return set;
}

FileHandle OpenToRead(const fs::path& path, FileFacts& facts) {
  return platform::OpenFile(path.wstring(), platform::kAccessRead, platform::kOpenExisting,
                            platform::FinalLink::Refuse, &facts);
}

// Whether an access list in text form has an entry for `trustee`.
bool Names(const std::wstring& list, const std::wstring& trustee) {
  return list.find(L";" + trustee + L")") != std::wstring::npos;
}

// An input in a folder that passes full access to everyone on to new files.
class FileAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(me_.empty());
    folder_ = fs::temp_directory_path() / ("vaultmoth-access-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(folder_);
    ASSERT_TRUE(fs::create_directory(folder_));
    ASSERT_TRUE(SetList(folder_, L"D:P(A;OICI;FA;;;" + me_ + L")(A;OICI;FA;;;WD)"));
    input_ = folder_ / "report.doc.xqz";
    output_ = folder_ / "report.doc.tmp";
    ASSERT_TRUE(platform::OpenFile(input_.wstring(), platform::kAccessWrite, platform::kCreateNew).IsOpen());
    ASSERT_TRUE(SetList(input_, inputList_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The output as the cleaner makes it: private, then given the input's access.
  bool CopyToOutput() {
    FileFacts facts;
    const FileHandle input = OpenToRead(input_, facts);
    const FileHandle output = platform::OpenFile(output_.wstring(), platform::kAccessRead | platform::kAccessWrite,
                                                 platform::kCreatePrivate);
    if (!input.IsOpen() || !output.IsOpen()) return false;
    privateList_ = ListOf(output_);
    const platform::AccessCopy copy = platform::CopyAccess(input, facts, output);
    EXPECT_FALSE(copy.setIdDropped);
    return copy.done;
  }
  bool OutputGrantsNoMoreThanInput() {
    FileFacts outputFacts;
    FileFacts inputFacts;
    const FileHandle output = OpenToRead(output_, outputFacts);
    const FileHandle input = OpenToRead(input_, inputFacts);
    return platform::GrantsNoMoreThan(output, outputFacts, input, inputFacts);
  }

  const std::wstring me_ = RunningUserSid();
  // Everyone may read it: a private output that is never given the input's
  // access shows, even where only the owner's and everyone's entries are kept.
  const std::wstring inputList_ = L"D:P(A;;FA;;;" + me_ + L")(A;;FR;;;BU)(A;;FR;;;WD)";
  fs::path folder_;
  fs::path input_;
  fs::path output_;
  std::wstring privateList_;
};

TEST_F(FileAccessTest, OutputIsPrivateUntilItTakesTheInputsList) {
  ASSERT_TRUE(CopyToOutput());
  EXPECT_TRUE(Names(privateList_, me_)) << privateList_;
  EXPECT_FALSE(Names(privateList_, L"WD")) << "the folder's entry was passed on: " << privateList_;
  EXPECT_FALSE(Names(privateList_, L"BU")) << privateList_;
  EXPECT_EQ(ListOf(output_), ListOf(input_));
  EXPECT_TRUE(OutputGrantsNoMoreThanInput());
}

TEST_F(FileAccessTest, HiddenAndSystemMarksAreCarriedOver) {
  ASSERT_TRUE(::SetFileAttributesW(input_.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(CopyToOutput());
  const DWORD marks = ::GetFileAttributesW(output_.c_str());
  EXPECT_EQ(marks & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});
}

// What another user may have done to a copy to keep a hold on it. The
// changes touch everyone's entry, which every Windows runtime keeps.
struct ChangedCopyCase {
  const char* name;
  std::function<bool(const fs::path& output, const std::wstring& me)> change;
};
void PrintTo(const ChangedCopyCase& c, std::ostream* os) { *os << c.name; }

class ChangedCopyTable : public FileAccessTest, public testing::WithParamInterface<ChangedCopyCase> {};

TEST_P(ChangedCopyTable, NoLongerGrantsNoMoreThanTheInput) {
  ASSERT_TRUE(CopyToOutput());
  ASSERT_TRUE(GetParam().change(output_, me_));
  EXPECT_FALSE(OutputGrantsNoMoreThanInput());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedCopyTable,
    testing::Values(
        ChangedCopyCase{"ExtraEntry",
                        [](const fs::path& output, const std::wstring& me) {
                          return SetList(output, L"D:P(A;;FA;;;" + me + L")(A;;FR;;;BU)(A;;FR;;;WD)(A;;FW;;;WD)");
                        }},
        ChangedCopyCase{"WiderEntry",
                        [](const fs::path& output, const std::wstring& me) {
                          return SetList(output, L"D:P(A;;FA;;;" + me + L")(A;;FR;;;BU)(A;;FA;;;WD)");
                        }},
        ChangedCopyCase{"SecondName",
                        [](const fs::path& output, const std::wstring&) {
                          return ::CreateHardLinkW((output.wstring() + L".link").c_str(), output.c_str(), nullptr) != 0;
                        }}),
    [](const testing::TestParamInfo<ChangedCopyCase>& info) { return info.param.name; });

}  // namespace
