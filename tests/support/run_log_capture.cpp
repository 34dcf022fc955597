/*
 * Reads back the run log written during a test. The constructor opens runLog on run.log in a fresh
 * temporary directory. Bodies and Has re-read and decode the whole file on every call, so each
 * sees everything logged up to that moment.
 */
#include "support/run_log_capture.h"

#include <algorithm>
#include <stdexcept>

#include "log/log_file.h"
#include "platform/text.h"

std::vector<std::string> DecodeLogLines(const std::string& bytes) {
  std::vector<std::string> lines;
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE) {
    return lines;
  }
  std::wstring text;
  // Reads 16-bit little-endian units and joins a lead surrogate with the next unit into one code
  // point, so D83D DE00 gives 1F600. An odd trailing byte is dropped.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    text += static_cast<wchar_t>(unit);
  }
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
    lines.push_back(platform::ToNative(text.substr(start, end - start)));
  }
  // Text after the last CR LF becomes a final line; a file that ends in CR LF adds no empty line.
  if (start < text.size()) lines.push_back(platform::ToNative(text.substr(start)));
  return lines;
}

std::string LineBody(const std::string& line) {
  const std::size_t frame = line.find("] - ");
  // A line without the frame comes back whole.
  return frame == std::string::npos ? line : line.substr(frame + 4);
}

RunLogCapture::RunLogCapture() {
  if (!runLog.Open(platform::FromNative((dir_ / "run.log").string()))) throw std::runtime_error("cannot open log");
}

std::vector<std::string> RunLogCapture::Bodies() const {
  std::vector<std::string> bodies;
  for (const std::string& line : DecodeLogLines(ReadBytes(dir_ / "run.log"))) bodies.push_back(LineBody(line));
  return bodies;
}

bool RunLogCapture::Has(const std::string& body) const {
  const auto bodies = Bodies();
  return std::find(bodies.begin(), bodies.end(), body) != bodies.end();
}
