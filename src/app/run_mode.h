// Choosing the run mode from the command line. Pure: no windows.h.
#pragma once

namespace app {

enum class RunMode { Editor, Convert, Cleanup, DesktopGuard };

// argv[0] is the program name and is never looked at. Arguments are compared exactly,
// case-sensitively, as whole strings.
RunMode ChooseRunMode(int argc, const wchar_t* const* argv);

}  // namespace app
