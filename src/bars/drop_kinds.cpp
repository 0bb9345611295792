/*
 * Sorts dropped paths by extension: .exe as documents, .txt as texts and anything else as other.
 * The result is either counts, for the hint panel and the cursor description, or a plan that
 * splits the drop itself. For {a.exe, b.txt, c.pdf} the counts are 1, 1, 1, and the plan imports
 * a.exe, converts b.txt and c.pdf, and asks first.
 */
#include "bars/drop_kinds.h"

#include "storage/extension.h"

namespace bars {

DropCounts CountDropKinds(const std::vector<std::wstring>& paths) {
  DropCounts counts;
  for (const std::wstring& path : paths) {
    if (storage::HasExtension(path, L".exe")) {
      ++counts.documents;
    } else if (storage::HasExtension(path, L".txt")) {
      ++counts.texts;
    } else {
      ++counts.others;
    }
  }
  return counts;
}

const char* DropDescriptionKey(const DropCounts& counts) {
  // A mix of documents with anything else takes the combined key; no documents at all, even an
  // empty count, falls through to the conversion key.
  if (counts.documents > 0 && counts.texts + counts.others > 0) return "pretazeni.popisek_oboji";
  if (counts.documents > 0) return "pretazeni.popisek_import";
  return "pretazeni.popisek_prevod";
}

DropPlan PlanDrop(const std::vector<std::wstring>& paths) {
  DropPlan plan;
  for (const std::wstring& path : paths) {
    if (storage::HasExtension(path, L".exe")) {
      plan.imports.push_back(path);
    } else {
      plan.conversions.push_back(path);
      if (storage::HasExtension(path, L".txt")) plan.asksToConvert = true;
    }
  }
  return plan;
}

}  // namespace bars
