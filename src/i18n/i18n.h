// Localisation: the text lookups every part of the program uses, and the process-wide
// catalog registry with the current language.
//
// Strings: i18n::String holds UTF-16 code units; it is std::wstring on Windows (see text.h).
//
// Everything here except the three functions marked "Win32" lives in the pure library
// qc_i18n_core (no windows.h) and acts on one process-wide i18n::Registry; the Win32 pieces
// (qc_i18n) only find the catalog resources of the running executable, ask Windows for the
// preferred UI languages and enumerate fonts, then hand over to the core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog.h"
#include "i18n/format.h"
#include "i18n/plural.h"
#include "i18n/registry.h"
#include "i18n/text.h"

namespace i18n {

// ---- Lookups. Each reads the current index once; none changes any state. ----

// The entry of the key in the current fallback chain with its placeholders filled from `args`
// (a placeholder without an argument produces nothing); the key itself when no catalog has it.
String Tr(std::string_view key);
String Tr(std::string_view key, const std::vector<Arg>& args);
// The plural form of base key for the count (see TrCountIn in format.h).
String TrCount(std::string_view baseKey, std::int64_t count);
// The value with the current language's thousands separator.
String FormatNumber(std::int64_t value);
// Bidirectional isolation of an inserted name in a right-to-left language.
String Isolate(StringView text);
// SplitHeading and ToCrLf: see format.h.

// ---- Registry and language choice. ----

// The registry (read-only): Catalogs().size(), Catalogs()[i].name, ...
const Registry& Catalogs();
int CurrentIndex();
int SystemDefaultIndex();
// katalog.nazev of the catalog at the index, or empty outside the registry.
String LanguageName(int index);
// -2 without a tag, else the index of the catalog with that tag or alias, or -1.
int IndexOfTag(const std::optional<std::string>& tag);
bool IsRtl();
Chain FallbackChain(int index);
int MatchLanguage(const std::vector<std::string>& tags);
bool EnsureLoaded(int index);
// Makes the catalog for the tag current (the system default without a tag or when none
// matches); true when the current catalog changed. User-interface thread only.
bool SetLanguage(const std::optional<std::string>& tag);

// The body of i18n::Init over given resources and preferred tags. Always rebuilds.
void InitWith(std::vector<ResourceSpan> resources, const std::vector<std::string>& preferred);
// i18n::UiFontFace with a given font lookup (see Registry::UiFontFace).
String UiFontFaceWith(const std::function<String(const String&)>& findFamily);

#ifdef _WIN32
// Win32: RCDATA 130..329 of the running executable and PreferredUiLanguages(), then InitWith.
// Does nothing once a current language exists.
void Init();
// Win32: GetUserPreferredUILanguages (MUI_LANGUAGE_NAME), else the user default UI language.
std::vector<std::string> PreferredUiLanguages();
// Win32: katalog.pismo of the current catalog when that font family is installed, else empty.
String UiFontFace();
#endif

}  // namespace i18n
