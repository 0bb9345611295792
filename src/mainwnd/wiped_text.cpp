/*
 * Owns a zero-terminated UTF-16 buffer. Every way out of it (Release, the destructor, move
 * assignment over it, and Truncate for the cut-off tail) writes zeros through WipeChars before the
 * memory is freed. Moves hand the pointer over and null the source, so the source's Release finds
 * nothing to free.
 */
#include "mainwnd/wiped_text.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace mainwnd {

namespace {

std::atomic<ReleaseObserver> g_releaseObserver{nullptr};

TextChar* Allocate(std::size_t capacity) {
  // Rejects counts whose byte size would overflow size_t, rather than allocating a wrapped,
  // smaller amount.
  if (capacity > static_cast<std::size_t>(-1) / sizeof(TextChar)) throw std::bad_alloc();
  return static_cast<TextChar*>(::operator new(capacity * sizeof(TextChar)));
}

}  // namespace

void WipeChars(TextChar* text, std::size_t count) {
  // Volatile writes keep the compiler from dropping stores to memory that is about to be freed.
  volatile TextChar* p = text;
  for (std::size_t i = 0; i < count; ++i) p[i] = 0;
}

void SetReleaseObserverForTest(ReleaseObserver observer) { g_releaseObserver.store(observer); }

WipedText::WipedText(std::size_t length) : data_(Allocate(length + 1)), length_(length), capacity_(length + 1) {
  // Zeroed at once, so the terminator and any characters not yet filled hold zeros.
  std::memset(data_, 0, capacity_ * sizeof(TextChar));
}

WipedText::WipedText(const TextChar* text, std::size_t length) : WipedText(length) {
  if (length != 0) std::memcpy(data_, text, length * sizeof(TextChar));
}

WipedText::WipedText(WipedText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

WipedText& WipedText::operator=(WipedText&& other) noexcept {
  // Without this check, Release would free this buffer and the exchanges would then take the nulls
  // it left.
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void WipedText::Truncate(std::size_t length) {
  if (length >= length_) return;
  WipeChars(data_ + length, length_ - length);
  length_ = length;
}

void WipedText::Release() {
  if (data_ == nullptr) return;
  // The whole capacity is wiped, terminator included; the observer sees the zeros just before
  // delete.
  WipeChars(data_, capacity_);
  if (ReleaseObserver observer = g_releaseObserver.load()) observer(data_, capacity_);
  ::operator delete(data_);
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

}  // namespace mainwnd
