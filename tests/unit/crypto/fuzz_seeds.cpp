// Writes the starting corpora of the fuzz targets: real plaintexts and locked documents
// made by the layer itself, and word lists. Usage: crypto_fuzz_seeds DIR [WORDLIST]
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "crypto/document.h"
#include "crypto/sealing.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<cryptolayer::Document> Documents() {
  std::vector<cryptolayer::Document> docs(4);
  const std::string text = "First line\r\nSecond line \xC5\xBElut\xC3\xBD\r\n";
  docs[1].text.Assign(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  docs[2] = docs[1];
  docs[2].windowWidth = 1024;
  docs[2].windowHeight = 768;
  docs[2].fontSize = 11;
  docs[2].fontName = "Consolas";
  docs[2].lockMinutes = 10;
  docs[2].hideFromCapture = 1;
  docs[2].language = "pt-BR";
  const std::string big(4091, 'x');  // records of exactly 4096 bytes
  docs[3].text.Assign(reinterpret_cast<const std::uint8_t*>(big.data()), big.size());
  return docs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: crypto_fuzz_seeds DIR [WORDLIST]\n";
    return 2;
  }
  const fs::path root = argv[1];
  fs::remove_all(root);
  for (const char* target : {"unpack", "header", "wordlist"}) {
    fs::create_directories(root / "seeds" / target);
    fs::create_directories(root / "corpus" / target);  // where a run adds what it finds
  }

  std::vector<std::uint8_t> material(64);
  for (int i = 0; i < 64; ++i) material[i] = static_cast<std::uint8_t>(i);
  cryptolayer::Header header;
  header.memoryKiB = 262144;
  header.passes = 3;
  header.lanes = 4;
  int n = 0;
  for (const cryptolayer::Document& doc : Documents()) {
    CryptoPP::SecByteBlock plaintext;
    if (!cryptolayer::Pack(doc, plaintext)) return 1;
    Write(root / "seeds" / "unpack" / ("doc" + std::to_string(n)), plaintext.data(), plaintext.size());
    // Device byte 1 (the older scheme) is never sealed; its seeds get the byte afterwards,
    // which is all the header parser looks at.
    const auto device = static_cast<std::uint8_t>(n % 3);
    header.deviceKind = device == cryptolayer::kOlderDeviceScheme ? cryptolayer::kPasswordOnly : device;
    std::vector<std::uint8_t> locked;
    if (cryptolayer::detail::SealDocument(material.data(), header, doc, locked) != cryptolayer::Result::Ok) return 1;
    locked[18] = device;
    Write(root / "seeds" / "header" / ("doc" + std::to_string(n)), locked.data(), locked.size());
    ++n;
  }

  const std::string sample = "11111\tabacus\n11112\tabdomen\r\n\n66666\tzoom\n";
  Write(root / "seeds" / "wordlist" / "sample", reinterpret_cast<const std::uint8_t*>(sample.data()), sample.size());
  if (argc > 2) {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole list, and its head, which the fuzzer can mutate faster.
    Write(root / "seeds" / "wordlist" / "eff", reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
    const std::size_t head = std::min<std::size_t>(list.size(), 2000);
    Write(root / "seeds" / "wordlist" / "eff-head", reinterpret_cast<const std::uint8_t*>(list.data()), head);
  }
  return 0;
}
