// Catalog registry and language selection, given the catalog resources as byte
// spans. Pure: no windows.h. The Win32 layer (i18n_win.cpp) only finds the resources and asks
// Windows for the preferred UI languages and for installed fonts.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog.h"
#include "i18n/format.h"
#include "i18n/text.h"

namespace i18n {

// One catalog resource: its identifier and its bytes (which must stay valid while the
// registry uses them; resources stay mapped for the life of the process).
struct ResourceSpan {
  int id = 0;
  const void* data = nullptr;
  std::size_t size = 0;
};

// The parent of a tag: cut at the last "-", then while the last subtag is a single
// character cut that too. de-CH-1996 -> de-CH -> de -> "", zh-Hant-x-foo -> zh-Hant.
std::string ParentTag(std::string_view tag);

class Registry {
 public:
  static constexpr int kFirstId = 130;
  static constexpr int kLastId = 329;
  static constexpr int kCapacity = kLastId - kFirstId + 1;  // 200

  Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Read-only view of the registered catalogs, in ascending order of resource identifier.
  int size() const { return static_cast<int>(slots_.size()); }
  bool empty() const { return slots_.empty(); }
  bool Contains(int index) const { return index >= 0 && index < size(); }
  const Catalog& operator[](int index) const { return slots_[static_cast<std::size_t>(index)]->catalog; }
  bool IsLoaded(int index) const { return Contains(index) && slots_[static_cast<std::size_t>(index)]->loaded; }

  // Clears everything (both indexes -1, font cache empty) and registers every span whose
  // identifier lies in 130..329 and whose header pass and header check succeed, in ascending
  // order of identifier.
  void Build(std::vector<ResourceSpan> spans);

  // For each tag in order, the tag and then each parent: the first catalog whose primary tag
  // equals it, or failing that catalog's primary tag one of its aliases (ASCII case ignored).
  int MatchLanguage(const std::vector<std::string>& tags) const;
  // -2 without a tag; else the first catalog whose tag or alias equals it (case ignored), or -1.
  int IndexOfTag(const std::optional<std::string>& tag) const;
  // The first catalog whose primary tag equals `tag` (case ignored), or -1.
  int FirstWithPrimaryTag(std::string_view tag) const;
  // The first catalog whose tag is exactly "en", or -1.
  int EnglishIndex() const;

  // Registry positions of the fallback chain of `index`, and the catalogs themselves.
  std::vector<int> ChainIndexes(int index) const;
  Chain FallbackChain(int index) const;

  // Full pass of the catalog at `index` unless it is loaded or `index` lies outside.
  bool EnsureLoaded(int index);
  // EnsureLoaded over the chain of `index`; -1 on success, else the failing position.
  int LoadChain(int index);
  // Deletes the catalog, adjusts both indexes (above: minus one, equal: -1), clears the font cache.
  void Remove(int index);

  // The rest of i18n::Init: builds the registry and chooses the system default.
  void Init(std::vector<ResourceSpan> spans, const std::vector<std::string>& preferred);
  // i18n::SetLanguage: true when the current catalog changed.
  bool SetLanguage(const std::optional<std::string>& tag);

  // Held by lookups on any thread while they read the catalogs; Build and Remove (the only
  // changes to the list itself, made on the user-interface thread) take it exclusively, so
  // a lookup on another thread never sees the list change under it.
  std::shared_lock<std::shared_mutex> ReadLock() const { return std::shared_lock<std::shared_mutex>(structure_); }

  int CurrentIndex() const { return current_.load(); }
  int SystemDefaultIndex() const { return systemDefault_.load(); }

  // i18n::UiFontFace with the font lookup given: `findFamily` returns the face of the first
  // installed family of that name, or an empty string. Results are cached per position.
  String UiFontFace(const std::function<String(const String&)>& findFamily);

 private:
  struct Slot {
    Catalog catalog;
    const void* data = nullptr;
    std::size_t size = 0;
    bool loaded = false;
  };
  struct FontResult {
    bool known = false;
    String face;
  };
  int ChooseDefault(const std::vector<std::string>& preferred) const;
  void ClearFontCache();

  mutable std::shared_mutex structure_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<int> systemDefault_{-1};
  std::atomic<int> current_{-1};
  std::mutex fontLock_;
  std::array<FontResult, kCapacity> fontCache_;
};

}  // namespace i18n
