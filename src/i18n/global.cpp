// The process-wide registry and the lookups over the current language's chain.
#include "i18n/i18n.h"

namespace i18n {
namespace {

// This is a function-local static, built on first use with initialisation the language makes
// thread-safe, and shared by every function below.
Registry& Global() {
  static Registry registry;
  return registry;
}

// The current catalog, read from the one index the caller has loaded.
const Catalog* CatalogAt(int index) {
  // Callers hold the read lock so the slot named by the index stays in place. Contains turns -1 or
  // any out-of-range index into null.
  const Registry& r = Global();
  return r.Contains(index) ? &r[index] : nullptr;
}

}  // namespace

// Every lookup reads the current index once and holds the registry's read lock while it
// reads the catalogs.
String Tr(std::string_view key) {
  // The chain holds raw pointers into registry slots, so building it and formatting through it
  // both stay inside the read lock.
  const auto lock = Global().ReadLock();
  return TrIn(Global().FallbackChain(Global().CurrentIndex()), key);
}

String Tr(std::string_view key, const std::vector<Arg>& args) {
  const auto lock = Global().ReadLock();
  return TrIn(Global().FallbackChain(Global().CurrentIndex()), key, args);
}

String TrCount(std::string_view baseKey, std::int64_t count) {
  const auto lock = Global().ReadLock();
  return TrCountIn(Global().FallbackChain(Global().CurrentIndex()), baseKey, count);
}

String FormatNumber(std::int64_t value) {
  const auto lock = Global().ReadLock();
  // Only the current catalog is consulted, not its parents. With no current language, the digits
  // come out ungrouped.
  return FormatNumberIn(CatalogAt(Global().CurrentIndex()), value);
}

String Isolate(StringView text) {
  const auto lock = Global().ReadLock();
  return IsolateIn(CatalogAt(Global().CurrentIndex()), text);
}

const Registry& Catalogs() { return Global(); }
// These read the atomic indexes directly, without taking the read lock.
int CurrentIndex() { return Global().CurrentIndex(); }
int SystemDefaultIndex() { return Global().SystemDefaultIndex(); }

// The lock keeps the slot alive while its name is copied out.
String LanguageName(int index) {
  const auto lock = Global().ReadLock();
  const Catalog* c = CatalogAt(index);
  return c ? c->name : String();
}

int IndexOfTag(const std::optional<std::string>& tag) { return Global().IndexOfTag(tag); }

bool IsRtl() {
  const auto lock = Global().ReadLock();
  const Catalog* c = CatalogAt(Global().CurrentIndex());
  return c != nullptr && c->rtl;
}

// These forward straight to the registry methods without taking a lock here.
Chain FallbackChain(int index) { return Global().FallbackChain(index); }
int MatchLanguage(const std::vector<std::string>& tags) { return Global().MatchLanguage(tags); }
bool EnsureLoaded(int index) { return Global().EnsureLoaded(index); }
bool SetLanguage(const std::optional<std::string>& tag) { return Global().SetLanguage(tag); }

// Registry::Init rebuilds every slot from the moved resource list and sets both indexes anew.
void InitWith(std::vector<ResourceSpan> resources, const std::vector<std::string>& preferred) {
  Global().Init(std::move(resources), preferred);
}

// findFamily runs at most once per catalog index until the registry's font cache is cleared.
String UiFontFaceWith(const std::function<String(const String&)>& findFamily) {
  return Global().UiFontFace(findFamily);
}

}  // namespace i18n
