// The help windows (About, How it works) and the donation page.
#pragma once

#include <windows.h>

#include <string>

namespace mainwnd {

// The modal information window over the main window: About when `about`, else How it works.
void ShowHelpWindow(bool about);

// Opens the donation page in the browser (the Czech page in Czech); when that fails, shows
// its address for the person to open themselves.
void OpenDonationPage();

// Whether this build has a donation page; without one there is no Donate menu.
bool DonationAvailable();
// The donation page's address for the current language (the Czech page in Czech when the
// build has one, else the general page), and the general page's domain shown in the menu.
std::wstring DonationPage();
std::wstring DonationDomain();

// The page the build was configured with: the general one, or the Czech one (may be empty).
std::wstring ConfiguredDonationPage(bool czech);

}  // namespace mainwnd
