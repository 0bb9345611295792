/*
 * Keeps the regular-desktop flag in one atomic, false until set, with default sequentially
 * consistent loads and stores.
 */
#include "guard/desktop.h"

#include <atomic>

namespace guard {
namespace {

std::atomic<bool> g_regularDesktopUsed{false};

}  // namespace

void SetRegularDesktopUsed(bool used) { g_regularDesktopUsed.store(used); }

bool RegularDesktopUsed() { return g_regularDesktopUsed.load(); }

}  // namespace guard
