// Converting text files into locked documents: each ".txt" file becomes an executable of this
// program next to it, all of one batch under one password. Run by the convert run mode and
// for text files dropped on the main window.
#pragma once

#include <string>
#include <vector>

#include "pwd/keyflow.h"

namespace storage {

// Converts the files in order and returns the report (a heading, the count, one line per file
// that was not silently skipped), or nothing when there is nothing to tell: no files, or the
// person cancelled the password before anything else happened. The password is asked for at
// the first file with text; the source files are only ever read. `openDocument` is the
// document whose executable must not be overwritten. Never throws.
std::wstring ConvertTextFiles(const keyflow::Mode& mode, const std::vector<std::wstring>& paths,
                              const std::wstring& openDocument) noexcept;

}  // namespace storage
