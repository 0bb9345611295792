// Catalog format: the file grammar, the value syntax, the header keys and the
// error record. Pure: no windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "i18n/plural.h"
#include "i18n/text.h"

namespace i18n {

// Literal text (escapes resolved) or a placeholder.
struct Segment {
  bool placeholder = false;
  String text;       // literal text when !placeholder
  std::string name;  // placeholder name without braces when placeholder
};

struct Entry {
  std::vector<Segment> segments;  // adjacent literal characters merged; empty value: none
  std::uint32_t line = 0;         // 1-based line of the key
};

// Ordered by byte-wise key comparison.
using EntryMap = std::map<std::string, Entry>;

struct ParseError {
  std::uint32_t line = 0;  // 0 when the fault has no line
  std::string key;         // empty when the fault has no key
  std::string message;     // one of the fixed ASCII fault texts
};

// One registered language. Owned by the registry; never copied.
struct Catalog {
  EntryMap entries;
  std::string tag;                   // katalog.znacka, case as written
  std::vector<std::string> aliases;  // katalog.dalsi_znacky, in file order
  String name;                       // katalog.nazev, 1..40 code units
  bool rtl = false;                  // katalog.smer == "rtl"
  std::vector<PluralRule> pluralRules;
  String thousandsSeparator;         // katalog.oddelovac_tisicu, may be empty
  unsigned groupingFrom = 0;         // katalog.skupiny_od, 0..64
  String uiFontFace;                 // katalog.pismo or empty
  int resourceId = 0;

  Catalog() = default;
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  Catalog(Catalog&&) = default;
  Catalog& operator=(Catalog&&) = default;
};

// Parses a catalog file. Clears `entries`, then fills it; at the first fault fills `error`,
// clears `entries` again (nothing half-parsed is ever kept) and returns false. With
// `headerOnly`, only lines whose first non-blank bytes are "katalog." are looked at; every
// other line is skipped unread (not even decoded), but still counted.
bool ParseCatalog(const void* bytes, std::size_t size, bool headerOnly, EntryMap& entries,
                  ParseError& error);

// Checks the header keys of catalog.entries in their fixed order and, when all are
// valid, fills the header fields of the catalog (resourceId and entries are left alone).
bool ValidateHeader(Catalog& catalog, ParseError& error);

// The entry's segments joined; a placeholder written back as "{name}".
String RenderPlain(const Entry& entry);

// True for a language tag by the rule of katalog.znacka: 2 to 35 characters, subtags of 1 to
// 8 ASCII letters or digits separated by "-", the first 2 or 3 letters.
bool IsValidLanguageTag(StringView tag);

}  // namespace i18n
