/*
 * Encodes wide text as UTF-16LE and writes it to the run log's file. Open creates the file and
 * puts the byte-order mark first. Each later Write encodes its text and hands it over in one raw
 * write, and the streaming operator turns a failed write into LoggerException.
 */
#include "log/log_file.h"

#include <cstdint>
#include <new>

#include "platform/text.h"

LogFile runLog;

namespace {
// Low byte first: U+00E9 is written as E9 00.
void PutUnit(std::string& out, char16_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}
}  // namespace

std::string EncodeUtf16Le(const std::wstring& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  for (const wchar_t ch : text) {
    const auto cp = static_cast<char32_t>(ch);
    std::uint8_t raw = 0;
    // An escaped byte 0x9C becomes the four units \, x, 9 and C.
    if (platform::IsEscapedByte(ch, raw)) {
      for (const char c : {'\\', 'x', kHex[raw >> 4], kHex[raw & 0xF]}) PutUnit(out, static_cast<char16_t>(c));
    } else if (platform::IsBidiControl(cp)) {
      // Visible, so that no viewer turns the rest of the line around.
      for (const char c : {'\\', 'u', kHex[(cp >> 12) & 0xF], kHex[(cp >> 8) & 0xF], kHex[(cp >> 4) & 0xF],
                           kHex[cp & 0xF]}) {
        PutUnit(out, static_cast<char16_t>(c));
      }
    } else if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // U+1F600 gives v = 0xF600, so the units are D83D and DE00.
      const char32_t v = cp - 0x10000;
      PutUnit(out, static_cast<char16_t>(0xD800 + (v >> 10)));
      PutUnit(out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      PutUnit(out, u'\uFFFD');
    } else {
      PutUnit(out, static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool LogFile::Open(const std::wstring& path) {
  // The old file is dropped first, so a failed Open leaves the log closed with the new path
  // recorded.
  file_.reset();
  isOpen_ = false;
  path_ = path;
  file_.reset(new (std::nothrow) RawFile(0xFFFFFFFFull, OpenRequest{path.c_str(), CreateNew}));
  if (!file_ || file_->GetError() != streams::None) return false;
  static constexpr unsigned char kBom[2] = {0xFF, 0xFE};
  streams::OutputStream& out = *file_;
  // A mark that fails to write leaves the log closed, though the file now exists.
  if (out.Write(kBom, 2) != 2) return false;
  isOpen_ = true;
  return true;
}

bool LogFile::Write(const std::wstring& text) {
  if (!isOpen_) return false;
  const std::string bytes = EncodeUtf16Le(text);
  // One raw write takes at most an int32 count; a longer text must not be cut short silently.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  streams::OutputStream& out = *file_;
  return out.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == static_cast<std::int32_t>(bytes.size());
}

ILogger& LogFile::operator<<(const ILoggable& item) {
  const std::wstring text = item.ToString();
  // An empty item text, such as a colour change, writes nothing and never throws.
  if (!text.empty() && !Write(text)) throw LoggerException();
  return *this;
}
