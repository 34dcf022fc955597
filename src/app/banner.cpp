/*
 * Draws the start-up banner and the system report, writing each line to the console and to the run
 * log. Each logo row is split into runs of cells that share a colour attribute, and each run is
 * written after its own colour change, so the console shows coloured blocks. The log gets the
 * plain characters, padded with the same text. PrintBanner and PrintSystemReport pass the global
 * console and runLog to WriteBanner and WriteSystemReport, which accept any pair of loggers.
 */
#include "app/banner.h"

#include <cstdint>
#include <optional>

#include "console/console_handler.h"
#include "log/log_file.h"
#include "log/loggable_items.h"
#include "log/message.h"
#include "log/printable.h"
#include "platform/machine_id.h"

namespace {
// A moth: '#' cells are drawn cyan on cyan, '@' cells bright white on bright
// white, so the console shows solid blocks and the log shows the characters.
constexpr const wchar_t* kLogo[9] = {
    L" ########         @     @         ########",
    L" #############     @   @     #############",
    L"  ##############    @@@    ##############",
    L"  ####@@@#########  @@@  #########@@@####",
    L"   ###@@@##########  @@@  ##########@@@###",
    L"    ###############  @@@  ###############",
    L"   ######  ########  @@@  ########  ######",
    L"  #####    ######   @@@   ######    #####",
    L" ####        ###     @     ###        ####",
};
constexpr std::uint16_t kWingCell = 0x33;
constexpr std::uint16_t kBodyCell = 0xFF;
constexpr std::size_t kTextColumn = 46;  // texts start right after 46 columns

// Spaces and any character other than '#' and '@' keep the normal attribute.
std::uint16_t CellAttribute(wchar_t cell) {
  switch (cell) {
    case L'#': return kWingCell;
    case L'@': return kBodyCell;
    default: return color::kNormal;
  }
}

struct BannerText {
  std::uint16_t colour;
  std::wstring text;
};

// Runs are found by extending `end` while the attribute stays the same. For " ####", the first run
// is the single space in normal colour and the second is "####" in the wing colour.
void WriteBannerLine(ILogger& console, ILogger& log, const std::wstring& row,
                     const std::optional<BannerText>& text) {
  std::wstring body = row;
  console << ConsoleColor(color::kNormal);
  for (std::size_t start = 0; start < row.size();) {
    const std::uint16_t attribute = CellAttribute(row[start]);
    std::size_t end = start + 1;
    while (end < row.size() && CellAttribute(row[end]) == attribute) ++end;
    console << ConsoleColor(attribute) << row.substr(start, end - start);
    start = end;
  }
  if (text) {
    // The logo's first row is 42 cells, so the padding is 4 and the text starts at column 47. A
    // row longer than kTextColumn gets no padding instead of an unsigned underflow.
    const std::wstring padding(kTextColumn > row.size() ? kTextColumn - row.size() : 0, L' ');
    console << ConsoleColor(color::kNormal) << padding << ConsoleColor(text->colour) << text->text;
    body += padding + text->text;
  }
  // The colour is reset before the line end, so the next line does not start in the text's colour.
  console << ConsoleColor(color::kNormal) << L"\r\n";
  WriteLogLine(log, Severity::Plain, body);
}

void WriteReportLine(ILogger& console, ILogger& log, const std::wstring& label, const std::wstring& value) {
  WriteConsoleLine(console, color::kEmphasis, label + value);
  WriteLogLine(log, Severity::Info, label + value);
}
}  // namespace

std::wstring BuildDate() {
  // __DATE__ is an 11-character literal, and sizeof also counts its terminating NUL, hence the -1;
  // each narrow char is widened as it is copied.
  const char* date = __DATE__;
  return std::wstring(date, date + sizeof __DATE__ - 1);
}

void WriteBanner(ILogger& console, ILogger& log, const std::wstring& name, const std::wstring& version,
                 const std::wstring& buildDate) {
  // There is one entry per logo row; a nullopt row is drawn with no text beside it.
  const std::optional<BannerText> texts[9] = {
      std::nullopt,
      std::nullopt,
      BannerText{color::kInfo, name},
      BannerText{color::kEmphasis, L"Version: " + version},
      BannerText{color::kEmphasis, L"Built: " + buildDate},
      std::nullopt,
      BannerText{color::kWarning, L"Provided as is, without warranty."},
      BannerText{color::kWarning, L"Keep a backup of encrypted files."},
      std::nullopt,
  };
  // An empty row skips the run loop, so this writes only a colour reset and a line end, giving the
  // blank first line.
  WriteBannerLine(console, log, L"", std::nullopt);
  for (int row = 0; row < 9; ++row) WriteBannerLine(console, log, kLogo[row], texts[row]);
}

void WriteSystemReport(ILogger& console, ILogger& log, const WindowsVersion& version, bool wow64,
                       const std::wstring& machineGuid) {
  const OsVersionInfoEx& info = version.info;
  WriteReportLine(console, log, L"OS: ",
                  std::to_wstring(info.dwMajorVersion) + L"." + std::to_wstring(info.dwMinorVersion) + L"." +
                      std::to_wstring(info.dwBuildNumber) + L" SP" + std::to_wstring(info.wServicePackMajor));
  // Only a product type of 1 prints Workstation; every other value prints Server.
  WriteReportLine(console, log, L"Product Type: ", info.wProductType == 1 ? L"Workstation" : L"Server");
  WriteReportLine(console, log, L"WoW64: ", LogBoolean(wow64).ToString());
  WriteReportLine(console, log, L"Machine guid: ", Printable(machineGuid));
}

void PrintBanner(const std::wstring& name, const std::wstring& version) {
  WriteBanner(console, runLog, name, version, BuildDate());
}

void PrintSystemReport(const WindowsVersion& version) {
  WriteSystemReport(console, runLog, version, IsWow64(), ReadMachineGuid());
}

std::wstring ReadMachineGuid() { return platform::ReadMachineId(); }
