// Whether the most recent password entry had to happen on the regular desktop because the
// secure desktop could not be shown. One process-wide atomic byte; the status bar warns about it.
#pragma once

namespace guard {

void SetRegularDesktopUsed(bool used);
bool RegularDesktopUsed();

}  // namespace guard
