// libFuzzer: a list either parses into printable words or is refused as a whole, and
// CR LF line ends never change the verdict or the words.
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  const bool ok = cryptolayer::ParseWordList(data, size, words);
  if (ok == words.empty()) std::abort();
  for (const std::string& word : words) {
    if (word.empty()) std::abort();
    for (char c : word) {
      if (c < 0x21 || c > 0x7E) std::abort();
    }
  }
  // The same list with CR LF line ends, unless a line already ends in CR.
  std::string crlf;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (i > 0 && data[i - 1] == '\r') return 0;
      crlf += '\r';
    }
    crlf += static_cast<char>(data[i]);
  }
  std::vector<std::string> again;
  const bool okAgain =
      cryptolayer::ParseWordList(reinterpret_cast<const std::uint8_t*>(crlf.data()), crlf.size(), again);
  if (okAgain != ok || again != words) std::abort();
  return 0;
}
