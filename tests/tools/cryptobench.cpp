// cryptobench: timings for scripts/bench-crypto.sh, through the program's own functions.
//
//   cryptobench derive --memory KiB --passes N --lanes N [--runs N] [--path sse2|avx2|avx512]
//   cryptobench throughput --mib N [--runs N]
//
// Prints one line of JSON per command; times are the best of the runs, in seconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "crypto/argon2_dispatch.h"
#include "crypto/key.h"
#include "crypto/locked_document.h"

namespace {

// Returns the argument after the first occurrence of name; the bound i + 1 < argc means a name
// given as the last argument yields the fallback.
const wchar_t* Option(int argc, wchar_t** argv, const wchar_t* name, const wchar_t* fallback = nullptr) {
  for (int i = 0; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

// Counter ticks divided by ticks per second; only differences between two calls are used.
double Now() {
  LARGE_INTEGER frequency, counter;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Any value other than the AVX-512 or AVX2 constant is reported as "sse2".
const char* PathName(int path) {
  return path == QC_ARGON2_AVX512 ? "avx512" : path == QC_ARGON2_AVX2 ? "avx2" : "sse2";
}

int Derive(int argc, wchar_t** argv) {
  // wcstoul yields 0 for non-numeric text, and lanes is cut to 8 bits, so --lanes 300 becomes 44.
  const cryptolayer::Params params{static_cast<std::uint32_t>(std::wcstoul(Option(argc, argv, L"--memory", L"262144"), nullptr, 10)),
                                   static_cast<std::uint32_t>(std::wcstoul(Option(argc, argv, L"--passes", L"3"), nullptr, 10)),
                                   static_cast<std::uint8_t>(std::wcstoul(Option(argc, argv, L"--lanes", L"4"), nullptr, 10))};
  // Clamped to at least one run: --runs 0 or non-numeric text gives 1.
  const int runs = std::max(1, static_cast<int>(std::wcstol(Option(argc, argv, L"--runs", L"3"), nullptr, 10)));
  if (const wchar_t* path = Option(argc, argv, L"--path")) {
    // Any name other than avx512 or avx2 selects SSE2.
    const int wanted = std::wcscmp(path, L"avx512") == 0 ? QC_ARGON2_AVX512 : std::wcscmp(path, L"avx2") == 0 ? QC_ARGON2_AVX2 : QC_ARGON2_SSE2;
    if (!qc_argon2_select_path(wanted)) {
      std::printf("{\"error\":\"this CPU cannot run the %s path\"}\n", PathName(wanted));
      return 1;
    }
  }
  const std::string passwordText = "benchmark password";
  CryptoPP::SecByteBlock password(reinterpret_cast<const std::uint8_t*>(passwordText.data()), passwordText.size());
  // Zero salt and fixed password give the same key on every run; only the timing is of interest.
  cryptolayer::Salt salt{};
  // Starts far above any real time so the first run replaces it.
  double best = 1e9;
  std::string all;
  for (int i = 0; i < runs; ++i) {
    cryptolayer::Key key;
    // Only the DeriveKey call lies between the two clock readings; constructing key is not timed.
    const double start = Now();
    const cryptolayer::Result r = cryptolayer::DeriveKey(password, params, salt, key);
    const double took = Now() - start;
    if (r != cryptolayer::Result::Ok) {
      std::printf("{\"error\":\"DeriveKey gave %d\"}\n", static_cast<int>(r));
      return 1;
    }
    best = std::min(best, took);
    if (!all.empty()) all += ',';
    // Each run's time, with six decimals from to_string, joined by commas for the "runs" array.
    all += std::to_string(took);
  }
  std::printf("{\"memoryKiB\":%u,\"passes\":%u,\"lanes\":%u,\"path\":\"%s\",\"best\":%.4f,\"runs\":[%s]}\n",
              params.memoryKiB, params.passes, params.lanes, PathName(qc_argon2_current_path()), best, all.c_str());
  return 0;
}

int Throughput(int argc, wchar_t** argv) {
  const std::size_t mib = std::wcstoul(Option(argc, argv, L"--mib", L"1"), nullptr, 10);
  const int runs = std::max(1, static_cast<int>(std::wcstol(Option(argc, argv, L"--runs", L"5"), nullptr, 10)));
  const std::string passwordText = "benchmark password";
  CryptoPP::SecByteBlock password(reinterpret_cast<const std::uint8_t*>(passwordText.data()), passwordText.size());
  cryptolayer::Key key;
  // Minimal cost parameters (64 KiB, one pass, one lane) keep key setup cheap before the measured
  // loop.
  if (cryptolayer::DeriveKey(password, {64, 1, 1}, cryptolayer::Salt{}, key) != cryptolayer::Result::Ok) return 1;

  cryptolayer::Document document;
  // mib << 20 bytes: --mib 4 gives 4194304 bytes.
  document.text.CleanNew(mib << 20);
  for (std::size_t i = 0; i < document.text.size(); ++i) document.text[i] = static_cast<std::uint8_t>('a' + i % 26);
  std::vector<std::uint8_t> locked;
  double encrypt = 1e9, decrypt = 1e9;
  for (int i = 0; i < runs; ++i) {
    double start = Now();
    if (cryptolayer::Encrypt(key, document, locked) != cryptolayer::Result::Ok) return 1;
    encrypt = std::min(encrypt, Now() - start);
    cryptolayer::Document opened;
    start = Now();
    if (cryptolayer::Decrypt(locked, key, opened) != cryptolayer::Result::Ok) return 1;
    decrypt = std::min(decrypt, Now() - start);
    // A size mismatch after decrypting ends the run with 1 and prints nothing.
    if (opened.text.size() != document.text.size()) return 1;
  }
  // Decimal megabytes: 1 MiB is 1.048576 MB, so a best encrypt time of 0.01 s prints 105 MB/s.
  const double megabytes = static_cast<double>(document.text.size()) / 1e6;
  std::printf("{\"mib\":%zu,\"encryptMBps\":%.0f,\"decryptMBps\":%.0f,\"encryptSeconds\":%.5f,\"decryptSeconds\":%.5f}\n",
              mib, megabytes / encrypt, megabytes / decrypt, encrypt, decrypt);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Passing argv + 2 hides the program name and verb, so Option scans only the options.
  if (argc >= 2 && std::wcscmp(argv[1], L"derive") == 0) return Derive(argc - 2, argv + 2);
  if (argc >= 2 && std::wcscmp(argv[1], L"throughput") == 0) return Throughput(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: cryptobench derive|throughput [options]\n");
  return 2;
}
