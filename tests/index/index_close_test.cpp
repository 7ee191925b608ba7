// Closing the shipped Tamlo.exe while it indexes a large drive (D:, the generated tree of
// index_close_setup.sh): the process must end promptly and with exit code 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/ids.h"
#include "tests/support/shell_session.h"
#include "tests/support/tamlo_driver.h"

namespace {

TEST(IndexClose, ClosingTamloWhileItIndexesEndsItWithinTheBuildersWait) {
  TamloRun tamlo;
  ASSERT_TRUE(launchTamlo(executableFolder() + L"Tamlo.exe", /*suspended=*/false, &tamlo));
  ASSERT_TRUE(waitForTamloWindow(&tamlo));
  // The clock's progress shows files indexed and the build not yet done.
  const std::wstring building = L"索引状态：正在建立索引... 已索引 ";
  std::wstring seen;
  EXPECT_TRUE(waitForText(
      tamloControl(tamlo, ID_INDEX_STATUS),
      [&](const std::wstring& text) { return text.compare(0, building.size(), building) == 0 && text != building + L"0 条"; },
      30000, &seen))
      << "the label never showed a build under way: " << testing::PrintToString(seen);

  const TamloExit exit = closeTamlo(&tamlo);
  endTamlo(&tamlo);
  ASSERT_TRUE(exit.ended);
  EXPECT_EQ(exit.exitCode, 0u);
  // Half the builder's 3000 ms join: a builder that ignored the stop would run out the wait.
  EXPECT_LT(exit.waitedMs, 1500u) << "the builder stopped at its next item instead of running out its wait";
}

}  // namespace
