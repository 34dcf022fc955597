/*
 * Drives VaultmothQCleaner::ParseArguments through a table of argument lists. For each row it
 * checks five things: the returned flag, the chosen mode, the key number, the list left behind and
 * the captured log lines. The rows fix these rules: the mode switches and the value of /k are
 * removed from the list, and a later mode switch replaces an earlier one while an earlier key
 * number stays. The first "--" is dropped and ends switch handling, and switches count only in
 * lower-case slash form, so /A and -a stay as targets.
 */
#include <gtest/gtest.h>

#include <climits>
#include <list>
#include <string>
#include <vector>

#include "cleaner/vaultmoth_q_cleaner.h"
#include "support/run_log_capture.h"

namespace {

// One table row. The result is false in the rows where nothing is left to clean or where /k has no
// value.
struct CleanerSwitchCase {
  const char* name;
  std::list<std::wstring> arguments;
  CleanerMode mode;
  std::int32_t keyId;
  std::list<std::wstring> left;
  bool result;
  bool missingValue;  // the error line for "/k" without a value is logged
};

class CleanerSwitches : public testing::TestWithParam<CleanerSwitchCase> {};

TEST_P(CleanerSwitches, TakeTheirArgumentsOut) {
  const CleanerSwitchCase& c = GetParam();
  RunLogCapture log;
  VaultmothQCleaner cleaner;
  // ParseArguments removes what it consumes from the list it is given, so a copy is parsed and
  // then compared with left.
  std::list<std::wstring> arguments = c.arguments;

  EXPECT_EQ(cleaner.ParseArguments(arguments), c.result);
  EXPECT_EQ(cleaner.mode, c.mode);
  EXPECT_EQ(cleaner.keyId, c.keyId);
  EXPECT_EQ(arguments, c.left);
  // Only the row where /k is the last argument expects a log line; every other row must log
  // nothing.
  const std::vector<std::string> expectedLog =
      c.missingValue ? std::vector<std::string>{"ERROR: Required keyfile argument for switch /k is missing!"}
                     : std::vector<std::string>{};
  EXPECT_EQ(log.Bodies(), expectedLog);
}

// The argument after /k is always taken as its value, even another switch such as /a. The value
// parses like a signed 32-bit number: leading blanks and a sign are accepted, and text after the
// digits is ignored. No digits give 0, and values past either end clamp, so 4294967296 gives
// INT32_MAX rather than wrapping to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanerSwitches,
    testing::Values(
        CleanerSwitchCase{"DoubleDashEndsTheSwitches", {L"/k", L"1", L"--", L"/a", L"--"}, KeyId, 1,
                          {L"/a", L"--"}, true, false},
        CleanerSwitchCase{"NothingAfterDoubleDash", {L"/a", L"--"}, DetectKeys, 0, {}, false, false},
        CleanerSwitchCase{"KeyNumber", {L"/k", L"7", L"/data"}, KeyId, 7, {L"/data"}, true, false},
        CleanerSwitchCase{"KeyNotANumber", {L"/k", L"abc", L"/data"}, KeyId, 0, {L"/data"}, true, false},
        CleanerSwitchCase{"SwitchTakenAsKeyValue", {L"/k", L"/a", L"/data"}, KeyId, 0, {L"/data"}, true, false},
        CleanerSwitchCase{"LaterSwitchWins", {L"/a", L"/k", L"2", L"/data"}, KeyId, 2, {L"/data"}, true, false},
        CleanerSwitchCase{"LaterModeWins", {L"/b", L"/a", L"/dir"}, DetectKeys, 0, {L"/dir"}, true, false},
        CleanerSwitchCase{"AutoKey", {L"/x", L"/data"}, AutoKey, 0, {L"/data"}, true, false},
        CleanerSwitchCase{"KeyAfterAutoKeyWins", {L"/x", L"/k", L"3", L"/d"}, KeyId, 3, {L"/d"}, true, false},
        CleanerSwitchCase{"AutoKeyAfterOthersWins", {L"/k", L"3", L"/b", L"/x", L"/d"}, AutoKey, 3, {L"/d"}, true,
                          false},
        CleanerSwitchCase{"LaterKeyWins", {L"/k", L"1", L"/d", L"/k", L"4"}, KeyId, 4, {L"/d"}, true, false},
        CleanerSwitchCase{"UpperCaseIsATarget", {L"/A", L"/data"}, Unset, 0, {L"/A", L"/data"}, true, false},
        CleanerSwitchCase{"NoDashForm", {L"-a", L"/data"}, Unset, 0, {L"-a", L"/data"}, true, false},
        CleanerSwitchCase{"OnlyASwitchLeft", {L"/a"}, DetectKeys, 0, {}, false, false},
        CleanerSwitchCase{"EmptyList", {}, Unset, 0, {}, false, false},
        CleanerSwitchCase{"KeyValueMissing", {L"/data", L"/k"}, KeyId, 0, {L"/data"}, false, true},
        CleanerSwitchCase{"BlanksSignAndTrailingText", {L"/k", L" \t-12x", L"/d"}, KeyId, -12, {L"/d"}, true, false},
        CleanerSwitchCase{"PlusSign", {L"/k", L"+5", L"/d"}, KeyId, 5, {L"/d"}, true, false},
        CleanerSwitchCase{"EmptyValue", {L"/k", L"", L"/d"}, KeyId, 0, {L"/d"}, true, false},
        CleanerSwitchCase{"LargestKey", {L"/k", L"2147483647", L"/d"}, KeyId, INT32_MAX, {L"/d"}, true, false},
        CleanerSwitchCase{"SmallestKey", {L"/k", L"-2147483648", L"/d"}, KeyId, INT32_MIN, {L"/d"}, true, false},
        // 2^32 must not wrap round to key 0.
        CleanerSwitchCase{"TwoToThe32Saturates", {L"/k", L"4294967296", L"/d"}, KeyId, INT32_MAX, {L"/d"}, true,
                          false},
        CleanerSwitchCase{"JustAboveSaturates", {L"/k", L"2147483648", L"/d"}, KeyId, INT32_MAX, {L"/d"}, true,
                          false},
        CleanerSwitchCase{"HugeNegativeSaturates", {L"/k", L"-4294967297", L"/d"}, KeyId, INT32_MIN, {L"/d"}, true,
                          false},
        CleanerSwitchCase{"ManyDigitsSaturate", {L"/k", L"99999999999999999999999999", L"/d"}, KeyId, INT32_MAX,
                          {L"/d"}, true, false}),
    [](const testing::TestParamInfo<CleanerSwitchCase>& info) { return std::string(info.param.name); });

}  // namespace
