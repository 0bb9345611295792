// Long tasks (key derivation) behind a small progress window that appears only when the task
// takes longer than 300 ms. The window never takes the focus and cannot be closed.
#pragma once

#include <functional>
#include <string>

namespace pwd {

// Runs `task` on a worker thread while the calling thread keeps dispatching its messages; a
// WM_QUIT arriving meanwhile is posted again afterwards. Rethrows the task's exception. The
// task must not touch windows of the calling thread.
void RunWithProgress(const std::wstring& heading, const std::wstring& text, const std::function<void()>& task);

}  // namespace pwd
