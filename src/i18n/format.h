// Message formatting over a given fallback chain of catalogs, and the two small
// text functions. Pure: no windows.h. The lookups of i18n.h (i18n::Tr, i18n::TrCount, ...)
// call these with the chain of the current language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog.h"
#include "i18n/text.h"

namespace i18n {

// A named argument: placeholder name (without braces) and its text.
struct Arg {
  std::string name;
  String text;
};

// Catalogs searched in order: the current one, those of its parent tags, English.
using Chain = std::vector<const Catalog*>;

// The entry of the first catalog of the chain that has the key, or null.
const Entry* FindEntry(const Chain& chain, std::string_view key);

// The segments written out: text unchanged, a placeholder by the first argument of that name
// (exact comparison), nothing when there is none.
String FormatEntry(const Entry& entry, const std::vector<Arg>& args);

// i18n::Tr over a chain: the formatted entry, or the key itself when no catalog has it.
String TrIn(const Chain& chain, std::string_view key, const std::vector<Arg>& args = {});

// i18n::TrCount over a chain: base.<category> or base.other per catalog (each by its own
// rules), then the base key; the first placeholder gets the count in plain decimal digits.
String TrCountIn(const Chain& chain, std::string_view baseKey, std::int64_t count);

// i18n::FormatNumber with the separator and grouping threshold of `current` (plain digits
// when it is null).
String FormatNumberIn(const Catalog* current, std::int64_t value);

// i18n::Isolate: U+2068 text U+2069 when `current` is right-to-left, else the text.
String IsolateIn(const Catalog* current, StringView text);

// Plain decimal digits, "-" for a negative value.
String Decimal(std::int64_t value);

struct HeadingAndBody {
  String heading;
  String body;
};

// Heading before the first LF LF and body after it; without one (or for a text shorter
// than 2), an empty heading and the whole text as body.
HeadingAndBody SplitHeading(StringView text);

// A CR inserted before every LF.
String ToCrLf(StringView text);

}  // namespace i18n
