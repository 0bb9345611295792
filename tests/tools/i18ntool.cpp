// i18ntool: runs the localisation core of the product under Windows (Wine) with the real
// catalogs linked in as resources (RCDATA 130..), and prints what it chose as one UTF-8 JSON
// object on stdout:
//   {"preferred": [...], "catalogs": [{"id":130,"tag":"cs","name":"Čeština"}, ...],
//    "system_default": "de", "current": "de", "changed": false,
//    "texts": {"<key>": "<Tr(key)>", ...}, "count_2": "<TrCount(pico.hotovo, 2)>",
//    "number": "<FormatNumber(-1234567)>", "font": "<UiFontFace()>"}
// Usage: i18ntool [--language TAG] [KEY...]
//   --language TAG  calls i18n::SetLanguage(TAG) after i18n::Init ("-" for no tag)
//   KEY...          keys to translate (a default set without any)
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "json_out.h"

namespace {

std::string Json(const std::string& utf8) { return testtools::JsonStringUtf8(utf8); }

std::string Json(const std::wstring& text) { return Json(i18n::ToUtf8(text)); }

std::string TagOf(int index) {
  return i18n::Catalogs().Contains(index) ? i18n::Catalogs()[index].tag : std::string();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::optional<std::optional<std::string>> language;
  std::vector<std::string> keys;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = i18n::ToUtf8(argv[i]);
    if (arg == "--language" && i + 1 < argc) {
      const std::string tag = i18n::ToUtf8(argv[++i]);
      language = tag == "-" ? std::optional<std::string>() : std::optional<std::string>(tag);
    } else {
      keys.push_back(arg);
    }
  }
  if (keys.empty())
    keys = {"tlacitko.ano", "tlacitko.storno", "nabidka.soubor", "hlaska.heslo_zmeneno", "lista.ulozeno",
            "katalog.nazev", "klic.ktery.neexistuje"};

  const std::vector<std::string> preferred = i18n::PreferredUiLanguages();
  i18n::Init();
  bool changed = false;
  if (language) changed = i18n::SetLanguage(*language);

  std::string out = "{\"preferred\": [";
  for (std::size_t i = 0; i < preferred.size(); ++i) out += (i ? ", " : "") + Json(preferred[i]);
  out += "], \"catalogs\": [";
  for (int i = 0; i < i18n::Catalogs().size(); ++i) {
    const i18n::Catalog& c = i18n::Catalogs()[i];
    out += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(c.resourceId) + ", \"tag\": " + Json(c.tag) +
           ", \"name\": " + Json(c.name) + "}";
  }
  out += "], \"system_default\": " + Json(TagOf(i18n::SystemDefaultIndex()));
  out += ", \"current\": " + Json(TagOf(i18n::CurrentIndex()));
  out += std::string(", \"changed\": ") + (changed ? "true" : "false");
  out += ", \"texts\": {";
  for (std::size_t i = 0; i < keys.size(); ++i)
    out += (i ? ", " : "") + Json(keys[i]) + ": " + Json(i18n::Tr(keys[i]));
  out += "}, \"count_2\": " + Json(i18n::TrCount("pico.hotovo", 2));
  out += ", \"number\": " + Json(i18n::FormatNumber(-1234567));
  out += ", \"font\": " + Json(i18n::UiFontFace());
  out += "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return 0;
}
