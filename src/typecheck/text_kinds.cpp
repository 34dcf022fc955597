#include "typecheck/text_kinds.h"

#include <set>

#include "platform/text.h"

bool IsTextKind(const std::wstring& extension) {
  static const std::set<std::wstring> kinds = {L"txt", L"csv",  L"tsv", L"html", L"htm", L"xml",
                                               L"md",  L"json", L"ini", L"log"};
  return kinds.count(platform::LowerAscii(extension)) != 0;
}
