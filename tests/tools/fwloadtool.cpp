// fwloadtool: the firmware loader the preparation workflow creates (picosetup::MakeLoader,
// with the firmware image built into this program as resource 121 and checked against its
// digest), listing the real serial ports through it the way the preparation worker does,
// for the end-to-end tests with a fake boot drive (tests/e2e/test_fwload.py).
//
//   fwloadtool watch [--run-ms MS] [--poll-ms MS] [--until loaded|failed] [--linger-ms MS]
//                    [--written-ms MS] [--retry-ms MS] [--appear-ms MS] [--fresh-ms MS]
//                    [--identify] [--relaxed]
//   fwloadtool probe --root X:\        what the system reports about one drive
//
// watch prints "start {json}" once the loader exists (imageValid), then "state {json}" at every
// state change and "ports {json}" whenever the listed ports change, and finally one line of
// JSON: the states seen in order, the last listing and, with --identify, the status of the
// first port listed when the --until condition was met (--linger-ms: keep listing that long
// after it). --relaxed skips the checks a folder mapped as a drive under Wine
// cannot pass (storage identity, FAT); the shortened waits and --relaxed exist only here.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "fwload/boot_drive.h"
#include "fwload/embedded.h"
#include "fwload/system_volumes.h"
#include "json_out.h"
#include "pico/devices.h"
#include "pico/protocol.h"

namespace {

using testtools::JsonString;

std::string PortsJson(const std::vector<std::wstring>& ports) {
  std::string out = "[";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i) out += ',';
    out += JsonString(ports[i]);
  }
  return out + "]";
}

unsigned Number(const wchar_t* text) { return static_cast<unsigned>(std::wcstoul(text, nullptr, 10)); }

int Probe(const std::wstring& root) {
  wchar_t label[MAX_PATH + 1] = {}, fileSystem[MAX_PATH + 1] = {};
  const UINT type = ::GetDriveTypeW(root.c_str());
  const BOOL info = ::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, fileSystem,
                                            MAX_PATH + 1);
  const bool listed = (::GetLogicalDrives() >> (root[0] - L'A')) & 1;
  std::printf("{\"root\":%s,\"listed\":%s,\"driveType\":%u,\"volumeInfo\":%s,\"label\":%s,\"fileSystem\":%s,"
              "\"identity\":%s,\"volumeChecks\":%s,\"bootVolume\":%s}\n",
              JsonString(root).c_str(), listed ? "true" : "false", type, info ? "true" : "false",
              JsonString(label).c_str(), JsonString(fileSystem).c_str(),
              fwload::HasBootIdentity(root) ? "true" : "false", fwload::HasBootVolumeInfo(root) ? "true" : "false",
              fwload::IsBootVolume(root) ? "true" : "false");
  return 0;
}

std::string IdentifyFirst(const pico::Devices& devices, const std::vector<std::wstring>& ports) {
  if (ports.empty()) return "null";
  auto transport = devices.open(ports.front());
  if (!transport) return "\"open failed\"";
  pico::Status status;
  const pico::Error error = pico::Identify(*transport, status, nullptr, 3000);
  if (error != pico::Error::Ok) return "\"error " + std::to_string(static_cast<int>(error)) + "\"";
  return "{\"state\":" + std::to_string(static_cast<int>(status.state)) +
         ",\"revision\":" + std::to_string(status.revision) + "}";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wstring(argv[1]) == L"probe" && argc == 4 && std::wstring(argv[2]) == L"--root") {
    return Probe(argv[3]);
  }
  if (argc < 2 || std::wstring(argv[1]) != L"watch") {
    std::fprintf(stderr, "usage: fwloadtool watch [options] | fwloadtool probe --root X:\\\n");
    return 2;
  }
  fwload::Timing timing{8000, 2000, 30000, 5000};
  unsigned runMs = 20000, pollMs = 100, lingerMs = 0;
  std::wstring until;
  bool identify = false, relaxed = false;
  for (int i = 2; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == L"--identify") {
      identify = true;
    } else if (arg == L"--relaxed") {
      relaxed = true;
    } else if (more && arg == L"--run-ms") {
      runMs = Number(argv[++i]);
    } else if (more && arg == L"--linger-ms") {
      lingerMs = Number(argv[++i]);
    } else if (more && arg == L"--poll-ms") {
      pollMs = Number(argv[++i]);
    } else if (more && arg == L"--until") {
      until = argv[++i];
    } else if (more && arg == L"--written-ms") {
      timing.writtenTimeoutMs = Number(argv[++i]);
    } else if (more && arg == L"--retry-ms") {
      timing.failedRetryMs = Number(argv[++i]);
    } else if (more && arg == L"--appear-ms") {
      timing.appearTimeoutMs = Number(argv[++i]);
    } else if (more && arg == L"--fresh-ms") {
      timing.freshWindowMs = Number(argv[++i]);
    } else {
      std::fprintf(stderr, "unknown option\n");
      return 2;
    }
  }
  fwload::detail::SetTimingForTesting(&timing);
  fwload::detail::SetRelaxedVolumeChecksForTesting(relaxed);
  std::shared_ptr<fwload::Loader> loader = picosetup::MakeLoader();
  if (!loader) {
    std::printf("{\"error\":\"no loader\"}\n");
    return 1;
  }
  loader->Reset();  // as the dialog does when it opens
  const pico::Devices devices = fwload::WithLoader(pico::SerialDevices(), loader);
  std::printf("start {\"imageValid\":%s}\n", loader->ImageValid() ? "true" : "false");
  std::fflush(stdout);

  std::string states = "[0";
  fwload::LoadState last = loader->State();
  std::vector<std::wstring> listed, previous{L"?"};
  std::string identified = "null";
  const ULONGLONG start = ::GetTickCount64();
  ULONGLONG end = runMs;
  bool reached = false;
  while (::GetTickCount64() - start < end) {
    listed = devices.list();
    const fwload::LoadState state = loader->State();
    const ULONGLONG now = ::GetTickCount64() - start;
    if (state != last) {
      last = state;
      states += ',';
      states += std::to_string(static_cast<int>(state));
      std::printf("state {\"ms\":%llu,\"state\":%d,\"text\":\"%s\"}\n", now, static_cast<int>(state),
                  fwload::StateTextKey(state));
    }
    if (listed != previous) {
      previous = listed;
      std::printf("ports {\"ms\":%llu,\"ports\":%s}\n", now, PortsJson(listed).c_str());
    }
    std::fflush(stdout);
    if (!reached && ((until == L"loaded" && state == fwload::LoadState::Loaded && !listed.empty()) ||
                     (until == L"failed" && state == fwload::LoadState::Failed))) {
      reached = true;
      if (identify) identified = IdentifyFirst(devices, listed);
      end = now + lingerMs;
      if (lingerMs == 0) break;
    }
    ::Sleep(pollMs);
  }
  std::printf("{\"states\":%s],\"final\":%d,\"ports\":%s,\"identify\":%s}\n", states.c_str(),
              static_cast<int>(loader->State()), PortsJson(listed).c_str(), identified.c_str());
  return 0;
}
