// A text buffer that overwrites its characters with zeros before its memory goes back to the
// heap. Every copy of document text the main window keeps outside the edit control (undo
// snapshots, the pasted text, texts read for a command) lives in one.
#pragma once

#include <cstddef>

namespace mainwnd {

// One UTF-16 code unit; wchar_t on Windows so that the buffer goes straight to Win32 calls.
#ifdef _WIN32
using TextChar = wchar_t;
#else
using TextChar = char16_t;
#endif
static_assert(sizeof(TextChar) == 2, "TextChar must be a UTF-16 code unit");

class WipedText {
 public:
  WipedText() = default;
  // `length` characters, all zero, followed by a terminating zero. Throws std::bad_alloc.
  explicit WipedText(std::size_t length);
  // A copy of `length` characters (and a terminating zero). Throws std::bad_alloc.
  WipedText(const TextChar* text, std::size_t length);
  WipedText(WipedText&& other) noexcept;
  WipedText& operator=(WipedText&& other) noexcept;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { Release(); }

  TextChar* data() { return data_; }
  const TextChar* data() const { return data_; }
  // Characters without the terminating zero.
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Shortens the text (a read returned fewer characters than announced); the cut-off part is
  // overwritten with zeros at once.
  void Truncate(std::size_t length);
  // Overwrites everything with zeros and frees it; the buffer is then empty.
  void Release();

 private:
  TextChar* data_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;  // characters allocated, the terminator included
};

// Overwrites `count` characters with zeros in a way the compiler keeps.
void WipeChars(TextChar* text, std::size_t count);

// Test seam: called with every buffer right before its memory is freed (after it was wiped).
// Null (the default) calls nothing.
using ReleaseObserver = void (*)(const TextChar* text, std::size_t capacity);
void SetReleaseObserverForTest(ReleaseObserver observer);

}  // namespace mainwnd
