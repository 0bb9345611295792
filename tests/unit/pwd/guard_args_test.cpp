// The guard trusts nothing on its command line: every malformed argument list ends it with
// nothing done.
#include "pwd/guard_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using securedesk::ParseGuardArgs;

// A well-formed secure desktop name has a fixed prefix followed by 32 lowercase hexadecimal
// digits, 40 characters in all; the refusal cases each change its length, case or prefix by one
// step.
const std::wstring kSecure = L"Tessary-0123456789abcdef0123456789abcdef";

// Builds argv as a process would receive it, with a program name at index 0 ahead of the given
// arguments, and passes argc to match.
std::optional<securedesk::GuardArgs> Parse(const std::vector<std::wstring>& args) {
  std::vector<const wchar_t*> argv{L"Quillcrest.exe"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return ParseGuardArgs(static_cast<int>(argv.size()), argv.data());
}

// Handles are written as bare lowercase hexadecimal with no prefix, so "1a4" reads as 0x1a4.
TEST(GuardArgs, AcceptsWhatTheSpawningSideWrites) {
  const auto args = Parse({L"--desktop-guard", L"1a4", L"ff0", kSecure, L"Default"});
  ASSERT_TRUE(args);
  EXPECT_EQ(args->parent, 0x1a4u);
  EXPECT_EQ(args->event, 0xff0u);
  EXPECT_EQ(args->secureDesktop, kSecure);
  EXPECT_EQ(args->homeDesktop, L"Default");
}

struct BadCase {
  const char* why;
  std::vector<std::wstring> args;
};

TEST(GuardArgs, RejectsMalformedCommandLines) {
  const std::wstring upper = L"Tessary-0123456789ABCDEF0123456789abcdef";
  const std::wstring short39 = kSecure.substr(0, 39);
  const std::wstring long41 = kSecure + L"0";
  const std::wstring home65(65, L'h');
  // Each row breaks exactly one rule and keeps every other argument well formed, so that single
  // fault alone must cause the refusal.
  const BadCase cases[] = {
      {"no arguments", {L"--desktop-guard"}},
      {"four arguments", {L"--desktop-guard", L"1", L"2", kSecure}},
      {"six arguments", {L"--desktop-guard", L"1", L"2", kSecure, L"Default", L"x"}},
      {"secure name of 39 characters", {L"--desktop-guard", L"1", L"2", short39, L"Default"}},
      {"secure name of 41 characters", {L"--desktop-guard", L"1", L"2", long41, L"Default"}},
      {"capital hexadecimal digits", {L"--desktop-guard", L"1", L"2", upper, L"Default"}},
      {"other prefix", {L"--desktop-guard", L"1", L"2", L"tessary-0123456789abcdef0123456789abcdef", L"Default"}},
      {"backslash in the home name", {L"--desktop-guard", L"1", L"2", kSecure, L"WinSta0\\Default"}},
      {"quote in the home name", {L"--desktop-guard", L"1", L"2", kSecure, L"De\"fault"}},
      {"control character in the home name", {L"--desktop-guard", L"1", L"2", kSecure, L"De\tfault"}},
      {"empty home name", {L"--desktop-guard", L"1", L"2", kSecure, L""}},
      {"home name of 65 characters", {L"--desktop-guard", L"1", L"2", kSecure, home65}},
      {"handle with prefix", {L"--desktop-guard", L"0x1", L"2", kSecure, L"Default"}},
      {"handle in capitals", {L"--desktop-guard", L"1A", L"2", kSecure, L"Default"}},
      {"handle zero", {L"--desktop-guard", L"0", L"2", kSecure, L"Default"}},
      {"handle too long", {L"--desktop-guard", L"1", L"11111111111111111", kSecure, L"Default"}},
      {"empty handle", {L"--desktop-guard", L"", L"2", kSecure, L"Default"}},
      {"other switch", {L"--desktop-guarD", L"1", L"2", kSecure, L"Default"}},
  };
  // A refusal is an empty optional; the final check shows that 64 characters, one fewer than
  // home65, are still accepted for the home name.
  for (const auto& c : cases) EXPECT_FALSE(Parse(c.args)) << c.why;
  EXPECT_TRUE(Parse({L"--desktop-guard", L"1", L"2", kSecure, std::wstring(64, L'h')})) << "64 characters fit";
}

// The name built from 16 bytes passes the same name check the parser uses, and a handle written by
// HandleText parses back, including 0xfedcba98, whose top bit is set.
TEST(GuardArgs, DesktopNamesAndHandlesRoundTrip) {
  const unsigned char bytes[16] = {0x00, 0x01, 0x7f, 0x80, 0xff, 0x10, 0xab, 0xcd,
                                   0xef, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde};
  const std::wstring name = securedesk::DesktopNameFromBytes(bytes);
  EXPECT_EQ(name, L"Tessary-00017f80ff10abcdef123456789abcde");
  EXPECT_TRUE(securedesk::IsSecureDesktopName(name));
  EXPECT_EQ(securedesk::HandleText(0x1a4), L"1a4");
  const auto args = Parse({L"--desktop-guard", securedesk::HandleText(0xfedcba98), securedesk::HandleText(0x4),
                           name, L"Default"});
  ASSERT_TRUE(args);
  EXPECT_EQ(args->parent, 0xfedcba98u);
}

}  // namespace
