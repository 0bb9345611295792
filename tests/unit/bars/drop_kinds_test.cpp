/*
 * Checks how PlanDrop splits dropped paths. .exe files, in any letter case, go to imports and
 * every other path goes to conversions, each list in drop order. asksToConvert is true when a .txt
 * file is present, and false for a batch of only .pdf and .txt.bak.
 */
#include "bars/drop_kinds.h"

#include <gtest/gtest.h>

namespace {

TEST(DropKinds, DocumentsFirstInDropOrderThenTheRest) {
  const std::vector<std::wstring> dropped = {L"C:\\b.txt", L"C:\\one.exe", L"C:\\x.pdf", L"C:\\two.EXE"};
  const bars::DropPlan plan = bars::PlanDrop(dropped);
  EXPECT_EQ(plan.imports, (std::vector<std::wstring>{L"C:\\one.exe", L"C:\\two.EXE"}));
  EXPECT_EQ(plan.conversions, (std::vector<std::wstring>{L"C:\\b.txt", L"C:\\x.pdf"}));
  EXPECT_TRUE(plan.asksToConvert);

  // Without a text file the batch only reports the others: no question.
  const bars::DropPlan others = bars::PlanDrop({L"C:\\x.pdf", L"C:\\y.txt.bak"});
  EXPECT_FALSE(others.asksToConvert);
  EXPECT_EQ(others.conversions.size(), 2u);
  EXPECT_TRUE(bars::PlanDrop({L"C:\\a.exe"}).conversions.empty());
}

}  // namespace
