/*
 * Keeps the optional JSON Lines report as a process-wide file and path, and turns file records and
 * the run summary into one JSON object per line. JsonLine appends keys in call order: Key puts a
 * comma before every key but the first, and Close adds the final brace. WriteLine adds the line
 * end and writes the line in one call. A short write logs an error and drops the report, so later
 * writes do nothing and RunReportOpen turns false.
 */
#include "app/run_report.h"

#include <cstdio>
#include <memory>

#include "log/message.h"
#include "log/printable.h"
#include "platform/durable_file.h"
#include "platform/text.h"
#include "staging/run_created_files.h"
#include "streams/raw_file.h"
#include "targets/path_helpers.h"

namespace {

// Function-local statics exist from first use. A null pointer means either no report was opened or
// it was dropped after a failed write.
std::unique_ptr<RawFile>& Report() {
  static std::unique_ptr<RawFile> report;
  return report;
}
std::wstring& ReportPath() {
  static std::wstring path;
  return path;
}

// A JSON string; undecodable name bytes become the log's visible "\xNN".
class JsonLine {
 public:
  // An escaped name byte is written as an escaped backslash, then x and two hex digits, so the
  // decoded JSON value reads \xNN as the log does. Example: raw byte 0xC3 becomes the characters
  // \\xC3 in the file.
  void Text(const char* key, const std::wstring& value) {
    Key(key);
    out_ += '"';
    for (const wchar_t ch : value) {
      std::uint8_t raw = 0;
      if (platform::IsEscapedByte(ch, raw)) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out_ += "\\\\x";
        out_ += kHex[raw >> 4];
        out_ += kHex[raw & 0xF];
        escaped_ = true;
      } else if (ch == L'"' || ch == L'\\') {
        out_ += '\\';
        out_ += static_cast<char>(ch);
      } else if (ch < 0x20 || ch == 0x7F || platform::IsBidiControl(static_cast<char32_t>(ch))) {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(ch));
        out_ += code;
      } else {
        const auto cp = static_cast<char32_t>(ch);
        // Surrogate values and values above U+10FFFF cannot be encoded as UTF-8, so they become
        // U+FFFD.
        platform::AppendUtf8(out_, (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF ? U'\uFFFD' : cp);
      }
    }
    out_ += '"';
  }
  void Number(const char* key, std::int64_t value) {
    Key(key);
    out_ += std::to_string(value);
  }
  void True(const char* key) {
    Key(key);
    out_ += "true";
  }
  void Numbers(const char* key, const std::vector<std::int64_t>& values) {
    Key(key);
    out_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) out_ += (i ? "," : "") + std::to_string(values[i]);
    out_ += ']';
  }
  bool Escaped() const { return escaped_; }
  std::string Close() { return out_ + '}'; }

 private:
  void Key(const char* key) {
    // The object starts as "{", so a size above 1 means a key is already written and needs a comma
    // before the next.
    out_ += out_.size() > 1 ? ",\"" : "\"";
    out_ += key;
    out_ += "\":";
  }
  std::string out_ = "{";
  bool escaped_ = false;
};

void WriteLine(const std::string& line) {
  RawFile* report = Report().get();
  if (report == nullptr) return;
  const std::string withEnd = line + '\n';
  if (report->Write(withEnd.data(), static_cast<std::uint32_t>(withEnd.size())) !=
      static_cast<std::int32_t>(withEnd.size())) {
    LogLine(Severity::Error, L"Can't write report file [" + Printable(ReportPath()) + L"]");
    Report().reset();
  }
}

}  // namespace

bool OpenRunReport(const std::wstring& path) {
  auto report = std::make_unique<RawFile>(kNoSizeLimit, OpenRequest{path.c_str(), ReplaceOwn});
  // On failure the report stays closed and no created file is remembered.
  if (report->GetError() != streams::None) return false;
  // A report inside a walked folder is this run's own file, not a target.
  if (const auto id = platform::GetFileId(report->NativeHandle())) RememberCreatedFile(*id, FileNameOf(path));
  Report() = std::move(report);
  ReportPath() = path;
  return true;
}

bool RunReportOpen() { return Report() != nullptr; }

std::string FileRecordJson(const FileRecord& record) {
  JsonLine line;
  line.Text("path", record.path);
  line.Text("outcome", record.outcome);
  if (record.key) line.Number("key", *record.key);
  if (!record.output.empty()) line.Text("output", record.output);
  if (!record.backup.empty()) line.Text("backup", record.backup);
  if (record.bytes) line.Number("bytes", static_cast<std::int64_t>(*record.bytes));
  if (!record.reason.empty()) line.Text("reason", record.reason);
  if (record.alreadyInPlace) line.True("already_in_place");
  if (record.setIdDropped) line.True("setid_dropped");
  // The key lists appear only on key-detection records, and are written even when empty.
  if (record.outcome == L"keys detected") {
    line.Numbers("keys", record.keys);
    line.Numbers("starred", record.starred);
  }
  // This is added last, after every text field, because any of those fields may have set the flag.
  if (line.Escaped()) line.True("escaped");
  return line.Close();
}

void WriteFileRecord(const FileRecord& record) {
  if (RunReportOpen()) WriteLine(FileRecordJson(record));
}

void WriteSummaryRecord(const RunSummary& summary, int exitCode) {
  if (!RunReportOpen()) return;
  JsonLine line;
  line.True("summary");
  line.Number("scanned", static_cast<std::int64_t>(summary.scanned));
  line.Number("cleaned", static_cast<std::int64_t>(summary.cleaned));
  line.Number("cleaned_without_backup", static_cast<std::int64_t>(summary.cleanedWithoutBackup));
  line.Number("not_cleaned", static_cast<std::int64_t>(summary.notCleaned));
  line.Number("skipped", static_cast<std::int64_t>(summary.skipped));
  line.Number("bytes", static_cast<std::int64_t>(summary.bytesWritten));
  line.Number("infected", static_cast<std::int64_t>(summary.infected));
  line.Number("exit_code", exitCode);
  WriteLine(line.Close());
}
