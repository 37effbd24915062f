/*
 * Starts the binary once, clock unfaked, and expects it to exit in time.
 */
#include <gtest/gtest.h>

#include "tests/support/harness.h"

TEST(Harness, RunsTheBinary) {
  harness::RunOptions options;
  options.fakeTime.clear();
  harness::RunResult r = harness::Run(options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_GE(r.exitCode, 0);
}
