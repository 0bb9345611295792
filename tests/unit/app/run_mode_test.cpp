/*
 * Checks how ChooseRunMode picks a mode from the arguments after the program name. No arguments
 * give Editor, and "--cleanup" alone gives Cleanup. "--desktop-guard" as the first argument gives
 * DesktopGuard whatever follows it. Anything else gives Convert: other casing, a trailing space, a
 * single dash, an empty string, an extra argument after "--cleanup", or a flag placed after a file
 * name.
 */
#include "app/run_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ModeCase {
  std::vector<const wchar_t*> args;  // without the program name
  app::RunMode want;
};

const ModeCase kModes[] = {
    {{}, app::RunMode::Editor},
    {{L"--cleanup"}, app::RunMode::Cleanup},
    {{L"--cleanup", L"x"}, app::RunMode::Convert},
    {{L"--CLEANUP"}, app::RunMode::Convert},
    {{L"--cleanup "}, app::RunMode::Convert},
    {{L"-cleanup"}, app::RunMode::Convert},
    {{L"--desktop-guard"}, app::RunMode::DesktopGuard},
    {{L"--desktop-guard", L"1", L"2", L"Tessary-00"}, app::RunMode::DesktopGuard},
    {{L"--Desktop-Guard"}, app::RunMode::Convert},
    {{L"notes.txt"}, app::RunMode::Convert},
    {{L"a.txt", L"--cleanup"}, app::RunMode::Convert},
    {{L"a.txt", L"--desktop-guard"}, app::RunMode::Convert},
    {{L""}, app::RunMode::Convert},
};

TEST(RunMode, ChosenFromTheWholeCommandLine) {
  for (const ModeCase& c : kModes) {
    // A program name goes first and a null pointer last, so argc is size minus one, just as in a
    // real argv.
    std::vector<const wchar_t*> argv{L"C:\\doc.exe"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(nullptr);
    EXPECT_EQ(app::ChooseRunMode(static_cast<int>(argv.size() - 1), argv.data()), c.want)
        << "case with " << c.args.size() << " arguments";
  }
}

// "--cleanup" as argv[0] with argc 1 still gives Editor.
TEST(RunMode, ProgramNameIsNeverLookedAt) {
  const wchar_t* argv[] = {L"--cleanup", nullptr};
  EXPECT_EQ(app::ChooseRunMode(1, argv), app::RunMode::Editor);
}

}  // namespace
