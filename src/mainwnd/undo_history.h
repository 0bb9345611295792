// The editor's own undo history: full snapshots of the text and selection, at most 100 of them
// and at most 64 MiB of text. A text that leaves the history is wiped before it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "mainwnd/wiped_text.h"

namespace mainwnd {

struct Snapshot {
  WipedText text;
  std::size_t selectionStart = 0;
  std::size_t selectionEnd = 0;
};

class UndoHistory {
 public:
  static constexpr std::size_t kMaxEntries = 100;
  static constexpr std::uint64_t kMaxBytes = 0x4000000;

  // After a load: everything is wiped and the loaded text becomes the current snapshot with
  // the caret at the start.
  void Reset(WipedText current);

  // After a change of the editor: the previous current snapshot (when there is one) becomes
  // the newest entry, the editor's text and selection the current one; then the oldest
  // entries go until at most 100 entries and 64 MiB remain. Throws std::bad_alloc, leaving
  // the history as it was.
  void Change(WipedText current, std::size_t selectionStart, std::size_t selectionEnd);

  // Wipes and forgets everything, the current snapshot included (used when memory ran out).
  void Clear();

  bool Empty() const { return entries_.empty(); }
  std::size_t Count() const { return entries_.size(); }
  // Bytes of the listed texts (2 per UTF-16 unit); the current snapshot is not counted.
  std::uint64_t Bytes() const { return bytes_; }
  bool HasCurrent() const { return currentValid_; }
  const Snapshot& Current() const { return current_; }

  // The newest entry, to be loaded into the editor. Only when not Empty().
  const Snapshot& Last() const { return entries_.back(); }
  // The editor now holds Last(): it leaves the list and becomes the current snapshot.
  void TakeLast();

 private:
  void Trim();

  std::deque<Snapshot> entries_;
  Snapshot current_;
  bool currentValid_ = false;
  std::uint64_t bytes_ = 0;
};

}  // namespace mainwnd
