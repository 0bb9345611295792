/*
 * Holds a deque of full text-and-selection snapshots beside a separate current snapshot. Change
 * pushes the old current onto the back, TakeLast moves the newest back into current, and Reset or
 * Clear wipe everything. bytes_ stays the sum of BytesOf over the deque.
 */
#include "mainwnd/undo_history.h"

#include <utility>

namespace mainwnd {

namespace {

// Two bytes per UTF-16 unit, so 1,000 characters count as 2,000 bytes.
std::uint64_t BytesOf(const Snapshot& s) { return static_cast<std::uint64_t>(s.text.size()) * 2; }

}  // namespace

void UndoHistory::Reset(WipedText current) {
  Clear();
  current_.text = std::move(current);
  current_.selectionStart = 0;
  current_.selectionEnd = 0;
  currentValid_ = true;
}

void UndoHistory::Change(WipedText current, std::size_t selectionStart, std::size_t selectionEnd) {
  if (currentValid_) {
    // The only step that can throw comes first, so a failure changes nothing.
    entries_.push_back(std::move(current_));
    bytes_ += BytesOf(entries_.back());
  }
  current_.text = std::move(current);
  current_.selectionStart = selectionStart;
  current_.selectionEnd = selectionEnd;
  currentValid_ = true;
  Trim();
}

void UndoHistory::Clear() {
  entries_.clear();  // each text wipes itself as it goes
  bytes_ = 0;
  current_.text.Release();
  current_.selectionStart = 0;
  current_.selectionEnd = 0;
  currentValid_ = false;
}

void UndoHistory::TakeLast() {
  if (entries_.empty()) return;
  // Subtracted before the move, since the moved-from entry would then measure 0.
  bytes_ -= BytesOf(entries_.back());
  current_ = std::move(entries_.back());
  currentValid_ = true;
  entries_.pop_back();
}

void UndoHistory::Trim() {
  // An entry larger than 64 MiB by itself, such as 40 million characters (80,000,000 bytes), is
  // dropped too, which can leave the list empty.
  while (entries_.size() > kMaxEntries || bytes_ > kMaxBytes) {
    bytes_ -= BytesOf(entries_.front());
    entries_.pop_front();
  }
}

}  // namespace mainwnd
