// The unit binary's main: what the program writes on standard output and
// standard error while a test runs is kept aside and shown only when that
// test fails, so that a passing run prints gtest's lines alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

class QuietConsole : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    std::fflush(nullptr);
    kept_ = std::tmpfile();
    if (kept_ == nullptr) return;
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    dup2(fileno(kept_), STDOUT_FILENO);
    dup2(fileno(kept_), STDERR_FILENO);
  }

  void OnTestEnd(const testing::TestInfo& test) override {
    if (kept_ == nullptr) return;
    std::fflush(nullptr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
    if (test.result()->Failed()) {
      std::rewind(kept_);
      std::string text;
      char piece[4096];
      for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, kept_)) > 0;) text.append(piece, got);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
    std::fclose(kept_);
    kept_ = nullptr;
  }

 private:
  std::FILE* kept_ = nullptr;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // After the printer, so that its lines of the test's start and end stay
  // outside, and its lines of a failure inside, what is kept.
  testing::UnitTest::GetInstance()->listeners().Append(new QuietConsole);
  return RUN_ALL_TESTS();
}
