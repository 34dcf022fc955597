/*
 * Handles interrupt and termination signals: the first is only recorded for the run to poll, and a
 * second deletes registered pending files, restores the terminal, appends a log line and exits at
 * once. All state the handler touches sits in fixed static arrays and sig_atomic_t flags filled
 * beforehand, since a handler may not allocate or lock. RememberPendingFile and ForgetPendingFile
 * keep the slots, and SetInterruptLog prepares the log body and UTC offset ahead of time. Threads
 * that must not receive these signals call KeepInterruptsFromThisThread.
 */
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/interrupt.h"
#include "platform/posix/write_all.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Plain arrays, filled before any signal can need them: the handler reads
// them without allocating or locking.
// The flags apart from the names: looking for a free place touches one page.
volatile sig_atomic_t pendingUsed[kMaxPendingFiles];
// unlinkat works relative to this descriptor, so a slot only removes its file while that folder is
// still open.
int pendingFolder[kMaxPendingFiles];
char pendingName[kMaxPendingFiles][NAME_MAX + 1];

volatile sig_atomic_t interruptSignal = 0;

// Stays -1 until SetInterruptLog names a log; the handler writes a line only once it is set.
volatile sig_atomic_t logFd = -1;
char logBody[512];  // UTF-16LE
std::size_t logBodySize = 0;
// Captured once by SetInterruptLog, so a run that crosses a daylight-saving change keeps the
// earlier offset.
long utcOffsetSeconds = 0;
void (*volatile terminalRestore)() = nullptr;

// Appends `value` as `digits` decimal digits, each as one UTF-16LE unit.
char* PutDigits(char* out, long value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[2 * i] = static_cast<char>('0' + value % 10);
    out[2 * i + 1] = 0;
    value /= 10;
  }
  return out + 2 * digits;
}

char* PutText(char* out, const char* text) {
  for (; *text != '\0'; ++text) {
    *out++ = *text;
    *out++ = 0;
  }
  return out;
}

// "[YYYY.MM.DD HH:MM:SS.mmm] - " + body + CR LF, as the log writes its lines.
// The calendar is worked out by hand: the library's conversions may lock.
void WriteLogLine(int fd) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long local = static_cast<long long>(now.tv_sec) + utcOffsetSeconds;
  long long days = local / 86400;
  long secondOfDay = static_cast<long>(local % 86400);
  // C++ division truncates toward zero, so a time before 1970 gives a negative remainder that is
  // moved into the previous day.
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  // Days since 1970-01-01 to a civil date (proleptic Gregorian).
  days += 719468;
  // Example: day 0 becomes 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp 10,
  // giving day 1, month 1, year 1970.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long dayOfEra = static_cast<long>(days - era * 146097);
  const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long mp = (5 * dayOfYear + 2) / 153;
  const long day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const long month = mp < 10 ? mp + 3 : mp - 9;
  const long year = static_cast<long>(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);

  // The prefix is 28 characters (56 bytes) and CR LF adds 4, so 128 spare bytes cover everything
  // beyond the body.
  char line[128 + sizeof logBody];
  char* out = PutText(line, "[");
  out = PutDigits(out, year, 4);
  out = PutText(out, ".");
  out = PutDigits(out, month, 2);
  out = PutText(out, ".");
  out = PutDigits(out, day, 2);
  out = PutText(out, " ");
  out = PutDigits(out, secondOfDay / 3600, 2);
  out = PutText(out, ":");
  out = PutDigits(out, secondOfDay / 60 % 60, 2);
  out = PutText(out, ":");
  out = PutDigits(out, secondOfDay % 60, 2);
  out = PutText(out, ".");
  out = PutDigits(out, now.tv_nsec / 1000000, 3);
  out = PutText(out, "] - ");
  std::memcpy(out, logBody, logBodySize);
  out = PutText(out + logBodySize, "\r\n");
  WriteAll(fd, line, static_cast<std::size_t>(out - line));
}

void OnInterrupt(int signal) {
  // The first is acted on at the run's next safe point.
  if (interruptSignal == 0) {
    interruptSignal = signal;
    return;
  }
  // Reached only on a signal after the first.
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    if (pendingUsed[i]) ::unlinkat(pendingFolder[i], pendingName[i], 0);
  }
  if (terminalRestore != nullptr) terminalRestore();
  if (logFd >= 0) WriteLogLine(logFd);
  ::_exit(128 + signal);
}

}  // namespace

void HandleInterrupts() {
  struct sigaction action{};
  sigemptyset(&action.sa_mask);
  // All four stay blocked while the handler runs, so it never interrupts itself.
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  action.sa_handler = OnInterrupt;
  for (const int signal : kSignals) {
    struct sigaction previous{};
    ::sigaction(signal, &action, &previous);
    // A signal ignored at start, as under nohup, is left ignored.
    if (previous.sa_handler == SIG_IGN) ::sigaction(signal, &previous, nullptr);
  }
}

void KeepInterruptsFromThisThread() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal : kSignals) sigaddset(&blocked, signal);
  // Job-control and window-size signals are blocked too, leaving them to other threads.
  for (const int signal : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&blocked, signal);
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

int InterruptSignal() { return interruptSignal; }

bool RememberPendingFile(const Directory& folder, const std::wstring& name) {
  const std::string native = ToNative(name);
  // A longer name would not fit its slot, so it is refused rather than cut.
  if (native.size() > NAME_MAX) return false;
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    if (pendingUsed[i]) continue;
    pendingFolder[i] = folder.Native();
    std::memcpy(pendingName[i], native.c_str(), native.size() + 1);
    // Marked used only after the copy, so the handler never sees a half-written slot.
    pendingUsed[i] = 1;
    return true;
  }
  return false;
}

void ForgetPendingFile(const Directory& folder, const std::wstring& name) {
  const std::string native = ToNative(name);
  for (int i = 0; i < kMaxPendingFiles; ++i) {
    // Every matching slot is cleared, duplicates included.
    if (pendingUsed[i] && pendingFolder[i] == folder.Native() && native == pendingName[i]) pendingUsed[i] = 0;
  }
}

void SetInterruptLog(NativeFile log, const std::wstring& body) {
  logBodySize = 0;
  for (const wchar_t ch : body) {
    // Stops before the next two-byte unit would overflow the 512 bytes, so at most 256 units are
    // kept.
    if (logBodySize + 2 > sizeof logBody) break;
    logBody[logBodySize++] = static_cast<char>(ch & 0xFF);
    logBody[logBodySize++] = static_cast<char>((ch >> 8) & 0xFF);
  }
  const std::time_t now = std::time(nullptr);
  struct tm local{};
  if (::localtime_r(&now, &local) != nullptr) utcOffsetSeconds = local.tm_gmtoff;
  // Set last, so the body and offset are ready before the handler can see the descriptor.
  logFd = log;
}

void SetTerminalRestore(void (*restore)()) { terminalRestore = restore; }

}  // namespace platform
