// A fresh directory that is drive C: for one unit test of file operations.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/harness.h"

class DriveCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = directory.path;
    setenv("XFERWAT_DRIVE_C", root.c_str(), 1);
  }
  void TearDown() override { unsetenv("XFERWAT_DRIVE_C"); }
  std::string Host(const std::string& relative) const { return root + "/" + relative; }

  harness::TempDir directory;
  std::string root;
};
