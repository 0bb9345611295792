// The word list carried in the executable (RCDATA 120), parsed once per process.
#include <windows.h>

#include <new>

#include "crypto/generator.h"
#include "ids.h"

namespace cryptolayer {
namespace {

INIT_ONCE wordListOnce = INIT_ONCE_STATIC_INIT;
const std::vector<std::string>* wordList = nullptr;  // kept until the process ends

const std::vector<std::string>* LoadWordList() {
  HMODULE self = ::GetModuleHandleW(nullptr);
  HRSRC resource = ::FindResourceW(self, MAKEINTRESOURCEW(IDR_WORDLIST), RT_RCDATA);
  if (!resource) return nullptr;
  const DWORD size = ::SizeofResource(self, resource);
  HGLOBAL loaded = ::LoadResource(self, resource);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data || size == 0) return nullptr;
  try {
    auto* words = new std::vector<std::string>();
    if (ParseWordList(static_cast<const std::uint8_t*>(data), size, *words)) return words;
    delete words;
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

}  // namespace

const std::vector<std::string>* WordList() {
  BOOL pending = FALSE;
  if (!::InitOnceBeginInitialize(&wordListOnce, 0, &pending, nullptr)) return nullptr;
  if (pending) {
    wordList = LoadWordList();
    ::InitOnceComplete(&wordListOnce, 0, nullptr);
  }
  return wordList;
}

}  // namespace cryptolayer
