// Where Donate leads: the pages this build was configured with. Empty by default, and then
// the program has no Donate menu. A test build (QC_DONATION_TESTING, never linked into the
// program) reads QC_TEST_DONATION_PAGE and QC_TEST_DONATION_PAGE_CS at every call instead, so
// that one test program can show the menu with a page and without one.
#include "mainwnd/help_windows.h"

#include <windows.h>

#include "donation_pages.h"

namespace mainwnd {

#ifdef QC_DONATION_TESTING
namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[512] = {};
  const DWORD n = ::GetEnvironmentVariableW(name, value, 512);
  return n > 0 && n < 512 ? std::wstring(value, n) : std::wstring();
}

}  // namespace

std::wstring ConfiguredDonationPage(bool czech) {
  return Environment(czech ? L"QC_TEST_DONATION_PAGE_CS" : L"QC_TEST_DONATION_PAGE");
}
#else
std::wstring ConfiguredDonationPage(bool czech) { return czech ? QC_DONATION_PAGE_CS : QC_DONATION_PAGE; }
#endif

}  // namespace mainwnd
