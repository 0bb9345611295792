/*
 * Turns a list of text files into executables holding their locked text, one file at a time, all
 * under one key. ConvertTextFiles walks the paths and hands each to ConvertOne. ConvertOne checks
 * the extension, refuses targets that are the open document or app::ImagePath(), and asks before
 * overwriting. It then reads, encrypts through EnsureKey's shared key and writes, adding one
 * report line per outcome. The Next it returns tells the loop to go on, stop with a report, or
 * stop with none. Report joins a heading, the count and the lines.
 */
#include "storage/convert.h"

#include <windows.h>

#include <new>

#include "app/image_path.h"
#include "crypto/locked_document.h"
#include "i18n/i18n.h"
#include "msg/message_box.h"
#include "pwd/save_error_text.h"
#include "storage/extension.h"
#include "storage/paths.h"
#include "storage/save.h"
#include "storage/text_file.h"

namespace storage {

namespace {

std::wstring Digits(std::uint32_t value) { return std::to_wstring(value); }

std::wstring Isolated(const std::wstring& path) { return i18n::Isolate(path); }

// State shared by the files of one run: the key once it is had, the count written and the report
// lines in order. `mode` is a reference, so the Mode must outlive the batch.
struct Batch {
  const keyflow::Mode& mode;
  std::wstring source;
  std::wstring openDocument;
  cryptolayer::Key key;
  bool haveKey = false;
  std::size_t converted = 0;
  std::vector<std::wstring> lines;

  // An unset callback means the batch is never cancelled.
  bool Cancelled() const { return mode.cancelled && mode.cancelled(); }
  void Line(std::string_view key, const std::vector<i18n::Arg>& args) { lines.push_back(i18n::Tr(key, args)); }
};

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Go moves on to the next file, Stop ends the loop but still reports, StopSilently ends it with no
// report at all.
enum class Next { Go, Stop, StopSilently };

// The key for the batch, asked for at the first file with text.
Next EnsureKey(Batch& batch) {
  // The key is asked for once; every later file with text reuses it.
  if (batch.haveKey) return Next::Go;
  bool errorShown = false;
  if (keyflow::NewKey(batch.mode, pwd::NewPurpose::Convert, L"", false, batch.mode.useProgressWindow, batch.key,
                      &errorShown)) {
    batch.haveKey = true;
    return Next::Go;
  }
  // When NewKey showed no error and the run is not cancelled, a batch with no line yet ends with
  // no report, and otherwise a line is added. When an error was shown or the run was cancelled,
  // the loop stops with the lines it has.
  if (!errorShown && !batch.Cancelled()) {
    if (batch.lines.empty()) return Next::StopSilently;
    batch.Line("prevod.radek_zruseno", {});
  }
  return Next::Stop;
}

Next ConvertOne(Batch& batch, const std::wstring& path) {
  // Only ".txt" in any ASCII case is converted; any other file gets a line and the batch goes on.
  if (!HasExtension(path, L".txt")) {
    batch.Line("prevod.radek_nelze_prevest", {{"cesta", Isolated(path)}});
    return Next::Go;
  }
  // E.g. "C:\a\notes.txt" becomes "C:\a\notes.exe".
  const std::wstring target = ReplaceExtension(path, L".exe");
  if (SameFile(target, batch.openDocument) || SameFile(target, batch.source)) {
    batch.Line("prevod.radek_otevreny", {{"cil", Isolated(target)}});
    return Next::Go;
  }
  if (Exists(target)) {
    const int answer = msg::Show(batch.mode.owner, msg::Kind::Question,
                                 i18n::Tr("hlaska.cil_existuje", {{"cil", Isolated(target)}}),
                                 {{msg::kYes, "tlacitko.prepsat"}, {msg::kNo, "tlacitko.preskocit"}}, msg::kNo, false);
    // Checked after the box closes, so a cancel while the question was up ends the batch instead
    // of going on to the next file.
    if (batch.Cancelled()) return Next::Stop;
    if (answer != msg::kYes) {
      batch.Line("prevod.radek_existuje", {{"cil", Isolated(target)}});
      return Next::Go;
    }
  }
  cryptolayer::Document document;
  const SaveResult read = ReadTextFile(path, document.text);
  if (!read.ok()) {
    batch.Line("prevod.radek_cteni", {{"cesta", Isolated(path)},
                                      {"kod", Digits(read.error)},
                                      {"text_chyby", keyflow::SystemErrorText(read.error)}});
    return Next::Go;
  }
  std::vector<std::uint8_t> locked;
  // An empty text needs no key, so no password is asked for. `locked` stays empty for the write,
  // and the report uses the empty-file line.
  const bool empty = document.text.empty();
  if (!empty) {
    const Next next = EnsureKey(batch);
    if (next != Next::Go) return next;  // the text is wiped with the document
    const cryptolayer::Result result = cryptolayer::Encrypt(batch.key, document, locked);
    // The text is dropped right after encrypting, so it is not held through the write or the
    // messages that follow.
    document.text.New(0);
    if (result != cryptolayer::Result::Ok) {
      // Only out of memory is named as such; any other failure is shown as an internal error.
      const cryptolayer::Result shown =
          result == cryptolayer::Result::OutOfMemory ? result : cryptolayer::Result::Internal;
      const i18n::String message = keyflow::ErrorText(shown, batch.key.memoryKiB, false);
      batch.Line("prevod.radek_sifrovani",
                 {{"cesta", Isolated(path)}, {"telo_hlasky", i18n::SplitHeading(message).body}});
      return Next::Go;
    }
  }
  // A failed write does not stop the batch; its line carries the step, the system code and its
  // text.
  const SaveResult written = WriteDocument(batch.source, target, locked, false);
  if (!written.ok()) {
    std::wstring line = i18n::Tr("prevod.radek_zapis", {{"cil", Isolated(target)},
                                                        {"n", Digits(written.step)},
                                                        {"kod", Digits(written.error)},
                                                        {"text_chyby", keyflow::SystemErrorText(written.error)}});
    // When the write left its new file behind, a note names it, e.g. "notes.exe.new" beside
    // "notes.exe".
    if (written.newLeft) {
      line += L"\n";
      line += i18n::Tr("hlaska.doplnek_new", {{"cesta", Isolated(target)},
                                              {"cesta_new", Isolated(target + L".new")},
                                              {"jmeno_souboru", Isolated(FileName(target))}});
    }
    batch.lines.push_back(std::move(line));
    return Next::Go;
  }
  // Counted only after a successful write, empty files included.
  ++batch.converted;
  batch.Line(empty ? "prevod.radek_prazdny" : "prevod.radek_prevedeno",
             {{"cesta", Isolated(path)}, {"cil", Isolated(target)}});
  return Next::Go;
}

std::wstring Report(const Batch& batch, std::size_t total) {
  // The heading depends on whether anything was converted; the closing text is added only then.
  std::wstring report = i18n::Tr(batch.converted > 0 ? "prevod.nadpis_hotovo" : "prevod.nadpis_nic");
  report += L"\n\n";
  report += i18n::Tr("prevod.pocet", {{"pocet", std::to_wstring(batch.converted)}, {"celkem", std::to_wstring(total)}});
  report += L"\n\n";
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    if (i > 0) report += L"\n";
    report += batch.lines[i];
  }
  if (batch.converted > 0) {
    report += L"\n\n";
    report += i18n::Tr("prevod.zaver");
  }
  return report;
}

}  // namespace

std::wstring ConvertTextFiles(const keyflow::Mode& mode, const std::vector<std::wstring>& paths,
                              const std::wstring& openDocument) noexcept {
  try {
    // `source` is the program's own image path, which WriteDocument is given along with the
    // target.
    Batch batch{mode, app::ImagePath(), openDocument};
    for (const std::wstring& path : paths) {
      // Checked before each file, so a cancel never starts another one.
      if (batch.Cancelled()) break;
      const Next next = ConvertOne(batch, path);
      if (next == Next::StopSilently) return std::wstring();
      if (next == Next::Stop) break;
    }
    // The key is released before the report is built, also when the loop stopped early.
    batch.key.material.New(0);
    // No lines means either no files were given, or the run stopped at the first file without
    // adding one.
    if (batch.lines.empty()) return std::wstring();
    return Report(batch, paths.size());
  } catch (...) {
    // Out of memory half way: say so rather than leave the person guessing.
    try {
      // Building the message may itself need memory, so a second failure returns nothing.
      return i18n::Tr("hlaska.vnitrni_chyba");
    } catch (...) {
      return std::wstring();
    }
  }
}

}  // namespace storage
