// Process entry and the run modes.
#pragma once

#include <string>

namespace app {

// Entry of every start: hardens the process, picks the run mode, initialises COM/OLE and the
// common controls, finds the module path and runs the mode. Returns the process exit code.
int Main(int showCommand);

// Hardening that applies for the life of the process. Every step ignores its own failure.
void HardenProcess();

// The run modes. Each returns the process exit code.
int RunEditor(const std::wstring& modulePath, int showCommand);
int RunConvert(int argc, wchar_t** argv, const std::wstring& modulePath);
int RunCleanup(const std::wstring& modulePath);

}  // namespace app

namespace securedesk {
int GuardMain(int argc, wchar_t** argv);
}  // namespace securedesk
