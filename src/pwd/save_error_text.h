// Messages for a failed save, in the current language.
#pragma once

#include <cstdint>
#include <string>

#include "storage/save_result.h"

namespace keyflow {

// The message for a failed storage::WriteDocument: read-only target, target in use, or the
// failed step with the system's error code and text; followed by where the newest content
// is when the target is gone.
std::wstring SaveErrorText(const storage::SaveResult& result, const std::wstring& targetPath);

// The system's own text for an error code, without trailing line breaks, blanks and full
// stops; empty when the system has none.
std::wstring SystemErrorText(std::uint32_t code);

}  // namespace keyflow
