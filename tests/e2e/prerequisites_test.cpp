// What the end-to-end suite needs of this machine. Nearly every run freezes
// the clock with libfaketime: without it, every test of the suite is
// skipped, and says why, instead of failing on the real time.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace {

class Prerequisites : public testing::Environment {
 public:
  void SetUp() override {
    if (!harness::HaveFakeTime()) {
      GTEST_SKIP() << "libfaketime was not found when the build was configured: "
                      "install faketime (bash scripts/deps.sh) and configure again";
    }
  }
};

testing::Environment* const kPrerequisites = testing::AddGlobalTestEnvironment(new Prerequisites);

}  // namespace
