// Processing a drop on the main window, once the drag is over: each dropped locked document
// is imported at the cursor after its own password, in drop order; then, after one question,
// the other files go to the conversion batch under one new password.
#include "mainwnd/drop_commands.h"

#include <new>

#include "bars/drop_target.h"
#include "i18n/i18n.h"
#include "mainwnd/doc_commands.h"
#include "mainwnd/state.h"
#include "msg/message_box.h"
#include "storage/convert.h"

namespace mainwnd {

namespace {

bool WindowOpen() {
  const WindowState& s = State();
  return s.main != nullptr && ::IsWindow(s.main) && !s.closing;
}

bool Accepting() {
  const WindowState& s = State();
  return !s.busy && s.main != nullptr && ::IsWindowEnabled(s.main);
}

}  // namespace

bool AcceptingDrops() { return Accepting(); }

void ProcessDrop() {
  const std::vector<std::wstring> dropped = bars::TakePendingDrop();
  if (dropped.empty() || !Accepting()) return;
  const bars::DropPlan plan = bars::PlanDrop(dropped);
  for (const std::wstring& path : plan.imports) {
    if (!WindowOpen()) return;
    try {
      ImportFrom(path);
    } catch (const std::bad_alloc&) {
      if (WindowOpen()) msg::ShowOk(State().main, msg::Kind::Error, i18n::Tr("hlaska.vnitrni_chyba"));
    }
  }
  if (plan.conversions.empty() || !WindowOpen()) return;
  if (plan.asksToConvert) {
    const int answer =
        msg::Show(State().main, msg::Kind::Question, i18n::Tr("hlaska.prevest_soubory"),
                  {{msg::kYes, "tlacitko.prevest"}, {msg::kNo, "tlacitko.neprevadet"}}, msg::kYes, false);
    if (answer != msg::kYes || !WindowOpen()) return;
  }
  // The running executable stands for the open document: the batch never overwrites it.
  const std::wstring report = storage::ConvertTextFiles(SyncMode(), plan.conversions, State().path);
  if (!WindowOpen()) return;
  FocusEditor();
  if (!report.empty()) msg::ShowOk(State().main, msg::Kind::Information, report);
}

}  // namespace mainwnd
