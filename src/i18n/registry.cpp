/*
 * Keeps parsed catalogs in slots, picks the default and current language, and builds fallback
 * chains through parent tags to English. Build parses only each resource's header, and
 * EnsureLoaded later parses a slot's full entries. Init and SetLanguage load the whole chain of a
 * chosen index, remove any catalog whose full parse fails, and choose again. Remove shifts the
 * stored indexes so they keep naming the same catalogs. A shared mutex guards the slots and entry
 * maps, and a separate mutex guards the per-index font cache, which is cleared whenever indexes
 * change.
 */
#include "i18n/registry.h"

#include <algorithm>

namespace i18n {

// This drops the last subtag, then any single-character subtags left at the end. "sr-Latn-RS"
// gives "sr-Latn", and "de-x-abc" gives "de-x" and then "de". A tag without "-" gives an empty
// string.
std::string ParentTag(std::string_view tag) {
  const std::size_t dash = tag.rfind('-');
  if (dash == std::string_view::npos) return {};
  std::string_view parent = tag.substr(0, dash);
  for (;;) {
    const std::size_t last = parent.rfind('-');
    if (last == std::string_view::npos || last + 2 != parent.size()) break;
    parent = parent.substr(0, last);
  }
  return std::string(parent);
}

Registry::Registry() { slots_.reserve(kCapacity); }

void Registry::Build(std::vector<ResourceSpan> spans) {
  std::unique_lock<std::shared_mutex> lock(structure_);
  systemDefault_.store(-1);
  current_.store(-1);
  slots_.clear();
  ClearFontCache();
  // A stable sort by id makes registry order follow resource ids, while equal ids keep their given
  // order.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const ResourceSpan& a, const ResourceSpan& b) { return a.id < b.id; });
  for (const ResourceSpan& span : spans) {
    // A span outside the id range, or with no data for a nonzero size, is dropped. A failed parse
    // or header check drops only that catalog.
    if (span.id < kFirstId || span.id > kLastId) continue;
    if (span.data == nullptr && span.size != 0) continue;
    auto slot = std::make_unique<Slot>();
    ParseError error;
    // This is a header-only parse, so the entries hold just the katalog. keys until EnsureLoaded
    // reads the rest.
    if (!ParseCatalog(span.data, span.size, true, slot->catalog.entries, error)) continue;
    if (!ValidateHeader(slot->catalog, error)) continue;
    slot->catalog.resourceId = span.id;
    slot->data = span.data;
    slot->size = span.size;
    slots_.push_back(std::move(slot));
  }
}

int Registry::MatchLanguage(const std::vector<std::string>& tags) const {
  for (const std::string& wanted : tags) {
    // Each wanted tag and then its parents are tried before the next preference, so "pt-BR" falls
    // back to "pt" before a second tag is considered. Comparison ignores ASCII case and includes
    // aliases.
    for (std::string tag = wanted; !tag.empty(); tag = ParentTag(tag)) {
      for (int i = 0; i < size(); ++i) {
        const Catalog& c = (*this)[i];
        if (EqualsIgnoreAsciiCase(c.tag, tag)) return i;
        for (const std::string& alias : c.aliases)
          if (EqualsIgnoreAsciiCase(alias, tag)) return i;
      }
    }
  }
  return -1;
}

int Registry::IndexOfTag(const std::optional<std::string>& tag) const {
  if (!tag) return -2;
  for (int i = 0; i < size(); ++i) {
    const Catalog& c = (*this)[i];
    if (EqualsIgnoreAsciiCase(c.tag, *tag)) return i;
    for (const std::string& alias : c.aliases)
      if (EqualsIgnoreAsciiCase(alias, *tag)) return i;
  }
  return -1;
}

int Registry::FirstWithPrimaryTag(std::string_view tag) const {
  for (int i = 0; i < size(); ++i)
    if (EqualsIgnoreAsciiCase((*this)[i].tag, tag)) return i;
  return -1;
}

int Registry::EnglishIndex() const {
  // English is found only by an exact "en" tag, not by alias or another case.
  for (int i = 0; i < size(); ++i)
    if ((*this)[i].tag == "en") return i;
  return -1;
}

std::vector<int> Registry::ChainIndexes(int index) const {
  std::vector<int> chain;
  if (Contains(index)) {
    chain.push_back(index);
    // Parents are matched by primary tag only, never by alias, and a missing parent is skipped
    // while the walk continues upward. English is appended last, even for an index outside the
    // registry.
    for (std::string tag = ParentTag((*this)[index].tag); !tag.empty(); tag = ParentTag(tag)) {
      const int parent = FirstWithPrimaryTag(tag);
      if (parent >= 0) chain.push_back(parent);
    }
  }
  const int en = EnglishIndex();
  if (en >= 0) chain.push_back(en);
  return chain;
}

Chain Registry::FallbackChain(int index) const {
  Chain chain;
  for (int i : ChainIndexes(index)) chain.push_back(&(*this)[i]);
  return chain;
}

bool Registry::EnsureLoaded(int index) {
  // An index outside the registry counts as loaded, so LoadChain never reports it.
  if (!Contains(index)) return true;
  Slot& slot = *slots_[static_cast<std::size_t>(index)];
  if (slot.loaded) return true;
  EntryMap full;
  ParseError error;
  // The full parse runs without the lock; only the swap is guarded.
  if (!ParseCatalog(slot.data, slot.size, false, full, error)) return false;
  std::unique_lock<std::shared_mutex> lock(structure_);
  slot.catalog.entries.swap(full);
  slot.loaded = true;
  lock.unlock();  // the header-only entries are freed outside the lock
  return true;
}

int Registry::LoadChain(int index) {
  // The result is the first chain index whose full parse fails, or -1 when every catalog in the
  // chain is loaded.
  for (int i : ChainIndexes(index))
    if (!EnsureLoaded(i)) return i;
  return -1;
}

void Registry::Remove(int index) {
  if (!Contains(index)) return;
  std::unique_lock<std::shared_mutex> lock(structure_);
  slots_.erase(slots_.begin() + index);
  // Indexes above the removed slot shift down by one, and an index equal to it becomes -1.
  // Removing 2 turns 5 into 4 and 2 into -1.
  auto adjust = [index](std::atomic<int>& value) {
    const int v = value.load();
    if (v > index)
      value.store(v - 1);
    else if (v == index)
      value.store(-1);
  };
  adjust(systemDefault_);
  adjust(current_);
  ClearFontCache();
}

int Registry::ChooseDefault(const std::vector<std::string>& preferred) const {
  const int index = MatchLanguage(preferred);
  return index >= 0 ? index : EnglishIndex();
}

void Registry::Init(std::vector<ResourceSpan> spans, const std::vector<std::string>& preferred) {
  Build(std::move(spans));  // resets both indexes to -1
  int index = ChooseDefault(preferred);
  // Each failure removes one catalog, so the rounds are bounded by the catalog count. The index is
  // chosen again because removal shifts indexes.
  for (int failing; (failing = LoadChain(index)) >= 0;) {
    Remove(failing);
    index = ChooseDefault(preferred);
  }
  systemDefault_.store(index);
  current_.store(index);
}

bool Registry::SetLanguage(const std::optional<std::string>& tag) {
  const int before = current_.load();
  const Catalog* previous = Contains(before) ? &(*this)[before] : nullptr;
  auto choose = [&] {
    // Without a tag, or when nothing matches, the system default is used.
    const int index = tag ? MatchLanguage({*tag}) : -1;
    return index >= 0 ? index : systemDefault_.load();
  };
  int index = choose();
  for (int failing; (failing = LoadChain(index)) >= 0;) {
    Remove(failing);
    index = choose();
  }
  current_.store(index);
  const Catalog* now = Contains(index) ? &(*this)[index] : nullptr;
  // Catalog addresses are compared, not indexes, because a Remove during loading can shift the
  // index of an unchanged catalog.
  return now != previous;
}

void Registry::ClearFontCache() {
  std::lock_guard<std::mutex> lock(fontLock_);
  for (FontResult& r : fontCache_) r = FontResult{};
}

String Registry::UiFontFace(const std::function<String(const String&)>& findFamily) {
  const auto read = ReadLock();
  const int index = current_.load();
  // This bound keeps the index inside fontCache_, which is indexed by catalog index.
  if (!Contains(index) || index >= kCapacity) return {};
  const String& wanted = (*this)[index].uiFontFace;
  if (wanted.empty()) return {};
  std::lock_guard<std::mutex> lock(fontLock_);
  FontResult& result = fontCache_[static_cast<std::size_t>(index)];
  // The result is cached even when empty, so findFamily runs once per index until ClearFontCache.
  // The font mutex is held during the call.
  if (!result.known) {
    result.face = findFamily ? findFamily(wanted) : String();
    result.known = true;
  }
  return result.face;
}

}  // namespace i18n
