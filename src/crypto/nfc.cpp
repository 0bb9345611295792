/*
 * Computes Unicode normalisation form C from generated tables, keeping every buffer in a SecBlock.
 * UTF-16 or UTF-8 input is decoded to code points. Nfc then decomposes each code point fully
 * (Hangul by arithmetic, the rest through the decomposition table), stably orders each run of
 * combining marks by class, and recomposes marks with their starter in place. The result is
 * re-encoded in the input's form and swapped into the caller's block only at the end. The binary
 * searches need kClasses sorted by first, kDecompositions by code point and kCompositions by the
 * pair.
 */
#include "crypto/nfc.h"

#include "base/utf8.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace cryptolayer {

namespace {

// Inclusive range first..last sharing one combining class; CombiningClass searches these by first.
struct ClassRange {
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t value;
};

struct Decomposition {
  std::uint32_t codePoint;
  std::uint32_t first;
  std::uint32_t second;  // 0: a singleton
};

struct Composition {
  std::uint32_t first;
  std::uint32_t second;
  std::uint32_t composite;
};

constexpr ClassRange kClasses[] = {
#define QC_NFC_CLASSES
#include "crypto/nfc_data.inc"
#undef QC_NFC_CLASSES
};

constexpr Decomposition kDecompositions[] = {
#define QC_NFC_DECOMPOSITIONS
#include "crypto/nfc_data.inc"
#undef QC_NFC_DECOMPOSITIONS
};

constexpr Composition kCompositions[] = {
#define QC_NFC_COMPOSITIONS
#include "crypto/nfc_data.inc"
#undef QC_NFC_COMPOSITIONS
};

// Hangul syllables are composed and decomposed by arithmetic, not by table.
constexpr std::uint32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr std::uint32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount;
constexpr std::uint32_t kSCount = kLCount * kNCount;

// The longest canonical decomposition of one code point, in code points (the generator
// checks it against the Unicode data).
constexpr std::size_t kMaxExpansion = 4;

using CodePoints = CryptoPP::SecBlock<std::uint32_t>;

// Below U+0300 the answer is 0 without a search; otherwise upper_bound finds the first range
// starting above c, only the range before it can hold c, and c past its last means class 0.
std::uint8_t CombiningClass(std::uint32_t c) {
  if (c < 0x300) return 0;
  const ClassRange* end = std::end(kClasses);
  const ClassRange* r = std::upper_bound(std::begin(kClasses), end, c,
                                         [](std::uint32_t x, const ClassRange& range) { return x < range.first; });
  if (r == std::begin(kClasses)) return 0;
  --r;
  return c <= r->last ? r->value : 0;
}

// Appends the full decomposition of c at out[used], decomposing both halves again so chained
// mappings resolve; Nfc sizes out so it never overflows. Hangul U+AC01 has index 1: L 0x1100, V
// 0x1161 + 0, and since 1 % 28 is 1, T 0x11A8.
void Decompose(std::uint32_t c, CodePoints& out, std::size_t& used) {
  if (c >= kSBase && c < kSBase + kSCount) {
    const std::uint32_t index = c - kSBase;
    out[used++] = kLBase + index / kNCount;
    out[used++] = kVBase + (index % kNCount) / kTCount;
    if (index % kTCount != 0) out[used++] = kTBase + index % kTCount;
    return;
  }
  const Decomposition* end = std::end(kDecompositions);
  const Decomposition* d = std::lower_bound(std::begin(kDecompositions), end, c,
                                            [](const Decomposition& entry, std::uint32_t x) { return entry.codePoint < x; });
  if (d == end || d->codePoint != c) {
    out[used++] = c;
    return;
  }
  Decompose(d->first, out, used);
  if (d->second != 0) Decompose(d->second, out, used);
}

// The primary composite of a pair, or 0.
std::uint32_t Compose(std::uint32_t first, std::uint32_t second) {
  // L plus V: 0x1100 with 0x1161 gives 0xAC00 + (0 × 21 + 0) × 28 = 0xAC00.
  if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount) {
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  }
  // LV syllable (index a multiple of 28) plus a trailing consonant, kTBase itself excluded: 0xAC00
  // with 0x11A8 gives 0xAC01.
  if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase &&
      second < kTBase + kTCount) {
    return first + (second - kTBase);
  }
  const Composition* end = std::end(kCompositions);
  const Composition* c = std::lower_bound(std::begin(kCompositions), end, std::pair{first, second},
                                          [](const Composition& entry, const std::pair<std::uint32_t, std::uint32_t>& x) {
                                            return entry.first < x.first || (entry.first == x.first && entry.second < x.second);
                                          });
  return c != end && c->first == first && c->second == second ? c->composite : 0;
}

// Decomposes, orders the combining marks and composes again, in place; returns the new length.
std::size_t Nfc(const CodePoints& input, std::size_t length, CodePoints& text) {
  // At most kMaxExpansion code points per input keeps every Decompose write inside this buffer.
  text.CleanNew(length * kMaxExpansion);
  std::size_t used = 0;
  for (std::size_t i = 0; i < length; ++i) Decompose(input[i], text, used);

  // Canonical order: within each run of marks, a stable sort by combining class.
  for (std::size_t i = 1; i < used; ++i) {
    const std::uint32_t c = text[i];
    const std::uint8_t cc = CombiningClass(c);
    if (cc == 0) continue;
    // Insertion sort: c moves left only past marks of strictly higher class, so equal classes keep
    // their order and no class-0 character is ever passed; marks of class 230 then 220 end as 220,
    // 230.
    std::size_t j = i;
    for (; j > 0 && CombiningClass(text[j - 1]) > cc; --j) text[j] = text[j - 1];
    text[j] = c;
  }

  if (used == 0) return 0;
  // starter indexes the last kept class-0 character, written is the compacted length, and
  // lastClass is the class of the last kept character (0 when it is the starter itself); 256 means
  // no starter yet.
  std::size_t starter = 0, written = 1;
  int lastClass = CombiningClass(text[0]) == 0 ? 0 : 256;  // a leading mark composes with nothing
  for (std::size_t i = 1; i < used; ++i) {
    const std::uint32_t c = text[i];
    const int cc = CombiningClass(c);
    const std::uint32_t composite = lastClass == 256 ? 0 : Compose(text[starter], c);
    // c joins the starter unless a kept character between them has class 0 or at least cc; a
    // composed c is dropped without touching lastClass, so it blocks nothing after it.
    if (composite != 0 && (lastClass < cc || lastClass == 0)) {
      text[starter] = composite;
      continue;
    }
    // An uncomposed class-0 character becomes the new starter.
    if (cc == 0) starter = written;
    lastClass = cc;
    text[written++] = c;
  }
  return written;
}

}  // namespace

// normalized is emptied first, so every false leaves it empty. Pairs are joined: D83D DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone low unit, or a high unit without a low one,
// returns false.
bool NfcOfUtf16(const wchar_t* units, std::size_t length, CryptoPP::SecBlock<wchar_t>& normalized) {
  normalized.CleanNew(0);
  CodePoints input(length);
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(units[i]);
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= length) return false;
      const auto low = static_cast<std::uint32_t>(units[i + 1]);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    input[count++] = c;
  }
  CodePoints text;
  const std::size_t n = Nfc(input, count, text);
  std::size_t size = 0;
  // Output is sized first: a code point above U+FFFF takes two units when wchar_t is 16 bits, so
  // 0x1F600 splits back into 0xD800 + 0x3D and 0xDC00 + 0x200.
  for (std::size_t i = 0; i < n; ++i) size += (sizeof(wchar_t) == 2 && text[i] >= 0x10000) ? 2 : 1;
  CryptoPP::SecBlock<wchar_t> out(size);
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = text[i];
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
      out[at++] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out[at++] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[at++] = static_cast<wchar_t>(c);
    }
  }
  normalized.swap(out);
  return true;
}

bool NfcOfUtf8(const std::uint8_t* bytes, std::size_t length, CryptoPP::SecByteBlock& normalized) {
  normalized.CleanNew(0);
  // UTF-8 gives at most one code point per byte, so length slots hold them all; a decoder false
  // returns with normalized still empty.
  CodePoints input(length);
  std::size_t count = 0;
  for (std::size_t i = 0; i < length;) {
    if (!base::NextUtf8CodePoint(bytes, length, i, input[count])) return false;
    ++count;
  }
  CodePoints text;
  const std::size_t n = Nfc(input, count, text);
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) size += base::Utf8Length(text[i]);
  CryptoPP::SecByteBlock out(size);
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) at += base::PutUtf8(text[i], out.data() + at);
  normalized.swap(out);
  return true;
}

}  // namespace cryptolayer
