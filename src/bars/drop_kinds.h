// What a set of dragged files will do: counted by kind, for the hint panel and the drag
// cursor's description. Pure: no windows.h.
#pragma once

#include <string>
#include <vector>

namespace bars {

struct DropCounts {
  int documents = 0;  // ".exe": imported at the cursor after their password
  int texts = 0;      // ".txt": converted into locked documents
  int others = 0;     // anything else: reported as not convertible
};

DropCounts CountDropKinds(const std::vector<std::wstring>& paths);

// Catalog key of the drag cursor's description.
const char* DropDescriptionKey(const DropCounts& counts);

// The dropped paths split in drop order: the documents to import, then the rest for the
// conversion batch, and whether the rest holds a text file (then the conversion is asked for).
struct DropPlan {
  std::vector<std::wstring> imports;
  std::vector<std::wstring> conversions;
  bool asksToConvert = false;
};
DropPlan PlanDrop(const std::vector<std::wstring>& paths);

}  // namespace bars
