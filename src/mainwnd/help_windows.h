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

// The donation page's address for the current language, and the domain shown in the menu.
// Both come from the string resources, where the address is kept in one place.
std::wstring DonationPage();
std::wstring DonationDomain();

}  // namespace mainwnd
