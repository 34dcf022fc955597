#include "typecheck/text_kinds.h"

#include <set>

#include "platform/text.h"

bool IsTextKind(const std::wstring& extension) {
  // Kinds whose files are text by what they are: documents, markup, settings
  // and program sources. Not .ts (also a video stream) nor .dat.
  static const std::set<std::wstring> kinds = {
      L"txt", L"csv",  L"tsv", L"html", L"htm", L"xml", L"md",  L"json", L"ini", L"log", L"svg",
      L"css", L"js",   L"sh",  L"py",   L"c",   L"h",   L"cpp", L"java", L"php", L"yaml", L"yml",
      L"toml", L"tex", L"srt", L"conf", L"cfg", L"bat", L"sql", L"rst",  L"vcf", L"ics"};
  return kinds.count(platform::LowerAscii(extension)) != 0;
}
