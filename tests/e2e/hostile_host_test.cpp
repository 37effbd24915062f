// A busy or hostile host, a row a fault, run through the binary: other
// programs storing messages meanwhile, calls the host refuses, modes,
// terminals, links and names laid by others, descriptors closed at start.
// Each row lays out a node, may act while the run runs, and checks the exit
// code, what the run said and the files it left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

struct HostileRow {
  std::string name;
  // Whether the row also holds for the Windows build under Wine.
  bool underWine = false;
  // Lays out the node and returns how to run it.
  std::function<harness::RunOptions(harness::Node&)> arrange;
  // Started beside the run, for what another program does meanwhile.
  std::function<void(const harness::Node&)> meanwhile;
  std::function<void(const harness::Node&, const harness::RunResult&)> check;
};

std::vector<HostileRow> Rows() {
  std::vector<HostileRow> rows;
  // ------------------------------------------------ stored messages
  // ------------------------------------------------ the limited host
  // ------------------------------------------------ semaphores and the mailer's paths
  return rows;
}

class HostileHost : public testing::TestWithParam<HostileRow> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostileHost);

TEST_P(HostileHost, EndsAsASoundRunWould) {
  const HostileRow& row = GetParam();
  if (std::getenv("XFERWAT_WINE_EXE") != nullptr && !row.underWine) GTEST_SKIP() << "a POSIX host's row";
  harness::Node node;
  harness::RunOptions options = row.arrange(node);
  std::thread other;
  if (row.meanwhile) other = std::thread([&] { row.meanwhile(node); });
  harness::RunResult result = harness::Run(options);
  if (other.joinable()) other.join();
  ASSERT_FALSE(result.timedOut);
  row.check(node, result);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileHost, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<HostileRow>& info) { return info.param.name; });

}  // namespace
