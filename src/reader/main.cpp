// quillcrest-read: inspects and opens a document of the program without the program -
// from a copy of the program file (or a bare document) on Linux or Windows.
#include <cryptopp/secblock.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "crypto/key.h"
#include "pico/commands.h"
#include "reader/document_file.h"
#include "reader/system.h"

#ifndef QC_VERSION
#error "the build passes the program's version as QC_VERSION"
#endif

namespace reader {
namespace {

// The exit codes listed in kHelp; Run also maps any allocation failure to kUsageOrFile.
constexpr int kOpened = 0;
constexpr int kWrongOrDamaged = 1;
constexpr int kUsageOrFile = 2;
constexpr int kDeviceError = 3;

// Limit for the identify exchange, which happens before any password is asked for.
constexpr std::uint32_t kIdentifyMs = 2000;
// Limit for the challenge, which waits for a person to press the button.
constexpr std::uint32_t kPressMs = 40000;  // as long as the program waits for the button

constexpr char kHelp[] =
    "quillcrest-read - inspect and open a Quillcrest document without the program\n"
    "\n"
    "Usage:\n"
    "  quillcrest-read inspect FILE\n"
    "  quillcrest-read open FILE [--out PATH] [--password-file F] [--to-terminal]\n"
    "                            [--settings] [--device PATH]\n"
    "  quillcrest-read --help\n"
    "  quillcrest-read --version\n"
    "\n"
    "FILE is a copy of the program that holds a document (Quillcrest.exe or any name),\n"
    "or a bare document.\n"
    "\n"
    "inspect   prints one JSON object: the document's kind, its strength (memory, passes,\n"
    "          lanes), whether it needs the hardware key, and its size. Asks for nothing.\n"
    "open      asks for the password on the terminal (not shown while typed), unlocks the\n"
    "          document and writes its text as UTF-8, exactly as stored.\n"
    "  --out PATH          write the text to PATH (replaced only once all is written);\n"
    "                      without it the text goes to standard output\n"
    "  --password-file F   read the password from F (UTF-8; one final line end is ignored)\n"
    "  --to-terminal       allow the text on a terminal; without it the text is never\n"
    "                      shown on a terminal by accident\n"
    "  --settings          print the settings stored in the document as one JSON object\n"
    "                      on standard output (the text then goes only to --out)\n"
    "  --device PATH       the hardware key's serial port, for documents that need it:\n"
    "                      /dev/ttyACM0 on Linux, COM5 on Windows\n"
    "\n"
    "Exit codes:\n"
    "  0  opened (inspect: a document was found)\n"
    "  1  wrong password, wrong hardware key, or a damaged document\n"
    "  2  usage error, a file that cannot be read or written, a file without a document\n"
    "     or no program file at all, or not enough memory\n"
    "  3  hardware key error (cannot open the port, no prepared key, no button press)\n"
    "Nothing is written when opening fails.\n";

// Writes one prefixed line to stderr and returns `code`, so callers can write `return Fail(...)`.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "quillcrest-read: %s\n", message.c_str());
  return code;
}

std::string Json(const std::string& utf8) { return base::JsonStringUtf8(utf8); }

// A preset's name is given only when memory, passes and lanes all match it; any single difference
// gives "custom".
const char* StrengthName(const cryptolayer::Header& h) {
  auto is = [&](const cryptolayer::Params& p) {
    return h.memoryKiB == p.memoryKiB && h.passes == p.passes && h.lanes == p.lanes;
  };
  if (is(cryptolayer::kLowerStrength)) return "lower";
  if (is(cryptolayer::kStandardStrength)) return "standard";
  if (is(cryptolayer::kHigherStrength)) return "higher";
  return "custom";
}

// The one line for a file that holds no document this version can open; 0 when it holds one.
int ExplainKind(const Located& located, const std::string& path, bool print) {
  // With print false it only maps the kind to its exit code.
  auto fail = [&](int code, const std::string& message) { return print ? Fail(code, message) : code; };
  switch (located.kind) {
    case FileKind::Locked: return 0;
    case FileKind::OldDeviceKind:
      return fail(kWrongOrDamaged,
                  path + ": locked with the older hardware-key scheme, which this version cannot open");
    case FileKind::NoDocument:
      return fail(kUsageOrFile, path + ": a copy of the program without a document (nothing to open)");
    case FileKind::Damaged:
      // Damaged gives exit 1, like a wrong password, while a missing document or a file that is no
      // program gives exit 2.
      return fail(kWrongOrDamaged, located.insideProgram
                                       ? path + ": damaged - the program file's document cannot be read"
                                       : path + ": damaged - the document's header is not valid");
    case FileKind::NotProgram:
      return fail(kUsageOrFile, path + ": neither a copy of the program nor a document");
  }
  // Reached only for a value outside the enum.
  return kUsageOrFile;
}

const char* KindName(FileKind kind, const cryptolayer::Header& header) {
  switch (kind) {
    case FileKind::Locked: return header.deviceKind == cryptolayer::kDeviceScheme ? "hardware-key" : "password";
    case FileKind::OldDeviceKind: return "older-hardware-key";
    case FileKind::NoDocument: return "none";
    case FileKind::Damaged: return "damaged";
    case FileKind::NotProgram: return "not-a-program";
  }
  return "unknown";
}

// Prints the JSON before choosing the exit code, so a file without an openable document still gets
// its kind on stdout and its explanation on stderr.
int Inspect(const std::string& path) {
  FileBytes file;
  std::string why;
  bool tooLarge = false;
  if (!ReadWholeFile(path, kMaxFileSize, file, why, tooLarge)) {
    // With tooLarge, the reason follows the path directly; otherwise it follows "cannot read
    // PATH".
    return Fail(kUsageOrFile, (tooLarge ? path + ": " : "cannot read " + path + ": ") + why);
  }
  // `located` borrows from `file`, which stays alive until the function returns.
  const Located located = LocateDocument({file.data(), file.size()});
  const bool hasHeader = located.kind == FileKind::Locked || located.kind == FileKind::OldDeviceKind;
  std::string json = "{\"kind\":" + Json(KindName(located.kind, located.header));
  json += ",\"in_program\":" + std::string(located.insideProgram ? "true" : "false");
  if (hasHeader) {
    const cryptolayer::Header& h = located.header;
    json += ",\"strength\":" + Json(StrengthName(h));
    json += ",\"memory_kib\":" + std::to_string(h.memoryKiB);
    json += ",\"passes\":" + std::to_string(h.passes);
    json += ",\"lanes\":" + std::to_string(h.lanes);
    // Any scheme other than password-only counts, so an OldDeviceKind document also reports true.
    json += ",\"needs_hardware_key\":" + std::string(h.deviceKind != cryptolayer::kPasswordOnly ? "true" : "false");
  }
  // The document span's length, 0 for NoDocument, NotProgram and a Damaged program resource.
  json += ",\"size\":" + std::to_string(located.document.size());
  json += ",\"file_size\":" + std::to_string(file.size()) + "}\n";
  std::fputs(json.c_str(), stdout);
  std::fflush(stdout);
  return ExplainKind(located, path, true);
}

struct OpenOptions {
  std::string file, out, passwordFile, device;
  bool toTerminal = false, settings = false;
};

// A setting missing from the document is written as JSON null, not left out, so the object always
// has all seven keys.
std::string SettingsJson(const cryptolayer::Document& d) {
  auto number = [](const std::optional<std::uint32_t>& v) { return v ? std::to_string(*v) : std::string("null"); };
  std::string json = "{\"window_width\":" + number(d.windowWidth);
  json += ",\"window_height\":" + number(d.windowHeight);
  json += ",\"font_size\":" + number(d.fontSize);
  json += ",\"font_name\":" + (d.fontName ? Json(*d.fontName) : std::string("null"));
  json += ",\"lock_minutes\":" + number(d.lockMinutes);
  json += ",\"hide_from_capture\":" +
          (d.hideFromCapture ? std::string(*d.hideFromCapture ? "true" : "false") : std::string("null"));
  json += ",\"language\":" + (d.language ? Json(*d.language) : std::string("null"));
  return json + "}\n";
}

std::string DeviceErrorText(pico::Error e) {
  switch (e) {
    case pico::Error::NotPrepared: return "the hardware key holds no secret yet (it was never prepared)";
    case pico::Error::Timeout: return "the hardware key did not answer in time (was its button pressed?)";
    case pico::Error::OldFirmware: return "the hardware key runs the previous firmware generation; update it first";
    case pico::Error::BadReply: return "the hardware key gave an answer that is not understood";
    case pico::Error::IoError: return "the connection to the hardware key failed";
    case pico::Error::DeviceFailure: return "the hardware key reported a failure";
    // Errors not listed show their numeric value.
    default: return "the hardware key failed (error " + std::to_string(static_cast<unsigned>(e)) + ")";
  }
}

// Cheap checks come first: terminal output, --out being the input, then reading and classifying
// the file, then the device, and only then the password. So no password is asked for a file that
// cannot be opened, and every failure returns before anything is written.
int Open(const OpenOptions& o) {
  // With --settings and no --out, the text is not written at all and stdout carries only the JSON.
  const bool textToStdout = o.out.empty() && !o.settings;
  if (textToStdout && !o.toTerminal && StandardOutputIsTerminal()) {
    return Fail(kUsageOrFile, "standard output is a terminal: give --out PATH, or --to-terminal to show the text");
  }
  // The text replaces --out only after it is all written; were --out the document itself,
  // the document would be gone and only its text left.
  if (!o.out.empty() && SameFile(o.file, o.out)) {
    return Fail(kUsageOrFile, "--out " + o.out + " is " + o.file + " itself; give another file for the text");
  }
  FileBytes file;
  std::string why;
  bool tooLarge = false;
  if (!ReadWholeFile(o.file, kMaxFileSize, file, why, tooLarge)) {
    return Fail(kUsageOrFile, (tooLarge ? o.file + ": " : "cannot read " + o.file + ": ") + why);
  }
  const Located located = LocateDocument({file.data(), file.size()});
  // Everything except Locked returns here, so the header used below was parsed.
  if (const int code = ExplainKind(located, o.file, true)) return code;
  const bool needsDevice = located.header.deviceKind == cryptolayer::kDeviceScheme;
  if (needsDevice && o.device.empty()) {
    return Fail(kUsageOrFile, "this document needs its hardware key: give its serial port with --device PATH");
  }

  std::unique_ptr<pico::Transport> device;
  if (needsDevice) {
    device = OpenDevice(o.device, why);
    if (!device) return Fail(kDeviceError, why);
    pico::Status status;
    const pico::Error identified = pico::Identify(*device, status, nullptr, kIdentifyMs);
    if (identified != pico::Error::Ok) return Fail(kDeviceError, o.device + ": " + DeviceErrorText(identified));
    // A key that answers but is not Ready is reported as not prepared.
    if (status.state != pico::State::Ready) {
      return Fail(kDeviceError, o.device + ": " + DeviceErrorText(pico::Error::NotPrepared));
    }
  }

  CryptoPP::SecByteBlock password;
  if (!o.passwordFile.empty()) {
    CryptoPP::SecByteBlock raw;
    if (!ReadSecretFile(o.passwordFile, raw, why)) return Fail(kUsageOrFile, "cannot read " + o.passwordFile + ": " + why);
    // The file's raw bytes must be valid UTF-8; PasswordFromUtf8 decides the rest of the
    // conversion.
    if (!PasswordFromUtf8(raw, password)) return Fail(kUsageOrFile, o.passwordFile + ": the password is not valid UTF-8");
  } else if (!AskPassword("Password: ", password, why)) {
    return Fail(kUsageOrFile, why);
  }

  pico::Error deviceError = pico::Error::Ok;
  // Unlock calls it at most once, and only for hardware-key documents, when `device` is set. It
  // keeps the error so the DeviceFailed case can say why. The prompt goes to stderr so stdout
  // carries only the text or the JSON.
  const ResponseSource respond = [&](const CryptoPP::SecByteBlock& challenge, CryptoPP::SecByteBlock& response) {
    std::fputs("Press the button on the hardware key.\n", stderr);
    std::fflush(stderr);
    deviceError = pico::Challenge(*device, challenge, response, nullptr, kPressMs);
    return deviceError == pico::Error::Ok;
  };
  cryptolayer::Document document;
  // Password-only documents get an empty ResponseSource, which Unlock never calls on that path.
  switch (Unlock(located, password, needsDevice ? respond : ResponseSource{}, document)) {
    case UnlockStatus::Opened: break;
    case UnlockStatus::WrongPasswordOrDamaged:
      return Fail(kWrongOrDamaged, needsDevice ? "wrong password or hardware key, or the document is damaged"
                                               : "wrong password, or the document is damaged");
    case UnlockStatus::OutOfMemory:
      // The division rounds down: 65536 KiB gives 64 MiB, 1500 KiB gives 1 MiB.
      return Fail(kUsageOrFile, "not enough memory to derive the key (the document needs " +
                                    std::to_string(located.header.memoryKiB / 1024) + " MiB)");
    case UnlockStatus::DeviceFailed: return Fail(kDeviceError, o.device + ": " + DeviceErrorText(deviceError));
    // Failed also covers unusable header parameters, so it shares exit 1 with a damaged document.
    case UnlockStatus::Failed: return Fail(kWrongOrDamaged, "the document cannot be opened");
  }
  // Wiped as soon as the unlock has succeeded, before any output; on the failure returns above,
  // the SecByteBlock's destructor wipes it.
  password.CleanNew(0);

  // With --out the text always goes to the file, whether or not --settings is given.
  if (!o.out.empty()) {
    if (!WriteFileReplacing(o.out, document.text.data(), document.text.size(), why)) {
      return Fail(kUsageOrFile, "cannot write " + o.out + ": " + why);
    }
  } else if (!o.settings && !WriteStandardOutput(document.text.data(), document.text.size())) {
    return Fail(kUsageOrFile, "cannot write the text to standard output");
  }
  // Printed after the text. With --settings, the text went only to --out, so stdout holds the JSON
  // alone.
  if (o.settings) {
    const std::string json = SettingsJson(document);
    std::fputs(json.c_str(), stdout);
    std::fflush(stdout);
  }
  return kOpened;
}

// No arguments prints the help to stderr with exit 2; --help, -h or help prints it to stdout with
// exit 0.
int RunCommand(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kHelp, stderr);
    return kUsageOrFile;
  }
  // Only argv[1] chooses the command, so a command placed after an option is not recognized.
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return kOpened;
  }
  if (command == "--version") {
    if (argc != 2) return Fail(kUsageOrFile, "--version takes no arguments");
    std::fputs("quillcrest-read " QC_VERSION "\n", stdout);
    return kOpened;
  }
  const std::string usage = "usage: quillcrest-read inspect FILE | open FILE [options] (see --help)";
  if (command == "inspect") {
    if (argc != 3) return Fail(kUsageOrFile, usage);
    return Inspect(argv[2]);
  }
  if (command != "open") return Fail(kUsageOrFile, "unknown command '" + command + "'; " + usage);
  OpenOptions o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value. It fails when there is none, when the option
    // was already given, or when the value is empty; a value may start with '-'.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc || !into.empty()) return false;
      into = argv[++i];
      return !into.empty();
    };
    bool ok = true;
    if (a == "--out") ok = value(o.out);
    else if (a == "--password-file") ok = value(o.passwordFile);
    else if (a == "--device") ok = value(o.device);
    else if (a == "--to-terminal") o.toTerminal = true;
    else if (a == "--settings") o.settings = true;
    else if (!a.empty() && a[0] != '-' && o.file.empty()) o.file = a;
    else ok = false;
    if (!ok) return Fail(kUsageOrFile, "unexpected '" + a + "'; " + usage);
  }
  if (o.file.empty()) return Fail(kUsageOrFile, usage);
  return Open(o);
}

// length_error, which string growth can throw, is reported the same way as bad_alloc; other
// exceptions are not caught here.
int Run(int argc, char** argv) {
  // Whatever step runs out of memory, the answer is one line and exit code 2.
  try {
    return RunCommand(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail(kUsageOrFile, "not enough memory");
  } catch (const std::length_error&) {
    return Fail(kUsageOrFile, "not enough memory");
  }
}

}  // namespace
}  // namespace reader

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

// The arguments as UTF-8, whatever the console's code page: file names may be in any script.
int main() {
  // Each wide argument is converted in two passes: the first measures the UTF-8 length including
  // the terminator, the second writes it into a string one byte shorter, because std::string keeps
  // its own terminator. Example: L"COM5" measures 5 and is stored as 4 bytes.
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // A command line that cannot be split exits with 2, the usage-or-file code.
  if (!wide) return 2;
  // `args` owns the strings and `argv` only points into them; `args` is sized once up front, so no
  // reallocation moves the buffers that `argv` points to.
  std::vector<std::string> args(static_cast<std::size_t>(count));
  std::vector<char*> argv;
  for (int i = 0; i < count; ++i) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    args[i].assign(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, args[i].data(), n, nullptr, nullptr);
    argv.push_back(args[i].data());
  }
  ::LocalFree(wide);
  return reader::Run(count, argv.data());
}
#else
// Elsewhere, the arguments are passed on as the system gives them.
int main(int argc, char** argv) { return reader::Run(argc, argv); }
#endif
