// examples/after-call.sh on real nodes: what it shows on a terminal, and how
// it tells each end of the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

const std::string kAfterCall = std::string(XFERWAT_EXAMPLES) + "/after-call.sh";

// A remote node's name with bytes that are 8-bit controls to many terminals
// (0x9B CSI, 0x9D OSC) and code page 437 letters.
void WriteRemoteNamedNode(harness::Node& node) {
  node.lastCall.outbound.name = "Remote \x9B" "2J\x9D" "0;x \x84\x94\x81 Node";
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
}

// The script run in place of the program, which it is given as XFERWAT;
// on a pseudo-terminal when asked.
harness::RunOptions ScriptOptions(const harness::Node& node, std::vector<std::string> args, bool terminal) {
  harness::RunOptions options = node.Options(std::move(args));
  options.fakeTime.clear();  // the program is the first word after the wrapper
  if (terminal) {
    options.wrapper = {"/bin/sh", "-c", "XFERWAT=\"$0\" exec script -qec \"sh '" + kAfterCall + "'\" /dev/null"};
  } else {
    options.wrapper = {"/bin/sh", "-c", "XFERWAT=\"$0\" exec sh '" + kAfterCall + "' \"$@\""};
  }
  return options;
}

// The program itself, /A, on a pseudo-terminal or redirected.
harness::RunOptions ProgramOptions(const harness::Node& node, bool terminal) {
  harness::RunOptions options = node.Options({"/A"});
  options.fakeTime.clear();
  if (terminal) options.wrapper = {"/bin/sh", "-c", "exec script -qec \"'$0' /A\" /dev/null"};
  if (terminal) options.args.clear();
  return options;
}

// The terminal gets what the program itself shows there: under a locale
// that is not UTF-8 no byte 0x80 to 0x9F of the remote name reaches it,
// which the script's own copy of the output used to let through.
TEST(AfterCall, ATerminalGetsWhatTheProgramShowsThere) {
  for (const char* locale : {"C", "C.UTF-8"}) {
    for (bool terminal : {true, false}) {
      std::string context = std::string(locale) + (terminal ? ", a terminal" : ", redirected");
      harness::Node direct;
      WriteRemoteNamedNode(direct);
      harness::RunOptions programOptions = ProgramOptions(direct, terminal);
      programOptions.env.push_back({"LC_ALL", locale});
      harness::RunResult program = direct.Run(programOptions);
      ASSERT_EQ(program.exitCode, 13) << context << program.console;

      harness::Node node;
      WriteRemoteNamedNode(node);
      harness::RunOptions options = ScriptOptions(node, {}, terminal);
      options.env.push_back({"LC_ALL", locale});
      harness::RunResult r = node.Run(options);
      EXPECT_EQ(r.exitCode, 0) << context;
      std::string said = "after-call: file received incomplete, request written";
      // On the terminal the script's own line stands after the program's.
      EXPECT_EQ(r.console, terminal ? program.console + said + "\r\n" : program.console) << context;
      if (!terminal) {
        EXPECT_EQ(r.errors, said + "\n") << context;
      }
      if (terminal && std::string(locale) == "C") {
        for (char c : r.console) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << context << "\n" << r.console;
      }
      EXPECT_TRUE(fixtures::FileExists(node.Host("FD/NETMAIL/2.MSG"))) << context;
    }
  }
}

// The program's standard error passes through unchanged, and its status
// decides, a runtime error told by the line that begins "xferwat: runtime
// error".
TEST(AfterCall, TellsEachEndOfTheProgram) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool removeLog = false;
    int exitCode;
    std::string lastError;
  };
  const Case cases[] = {
      {"a runtime error", {"/L:E:\\X.LOG"}, false, 1,
       "after-call: a directory is missing, or a drive has no XFERWAT_DRIVE_ variable (runtime error 3)"},
      {"no mailer log", {}, true, 1, "after-call: no mailer log"},
      {"an unknown option", {"--crash"}, false, 1, "after-call: unknown option"},
      {"a request", {"CRASH"}, false, 0, "after-call: file received incomplete, request written"},
  };
  for (const Case& c : cases) {
    harness::Node node;
    node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
    node.Write();
    if (c.removeLog) std::remove(node.Host("FD/FD.LOG").c_str());
    harness::Node direct;
    direct.mailerLog = node.mailerLog;
    direct.Write();
    if (c.removeLog) std::remove(direct.Host("FD/FD.LOG").c_str());
    std::vector<std::string> args = {"/A"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    harness::RunOptions programOptions = direct.Options(args);
    programOptions.fakeTime.clear();
    harness::RunResult program = direct.Run(programOptions);

    harness::RunResult r = node.Run(ScriptOptions(node, c.args, false));
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.console, program.console) << c.what;
    std::string errors = program.errors;
    for (std::size_t at = errors.find(direct.root); at != std::string::npos; at = errors.find(direct.root)) {
      errors.replace(at, direct.root.size(), node.root);
    }
    EXPECT_EQ(r.errors, errors + c.lastError + "\n") << c.what;
  }
}

#ifdef XFERWAT_FAILING_CALLS
// A request stored, then an activity log that fails to close: the program
// tells it and still ends with 13, and the script reports the request.
TEST(AfterCall, ARequestStoredIsARequestWrittenWhateverFailsAfter) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
  fixtures::WriteFile(node.Host("FD/XFERWAT.LOG"), "old\r\n");
  harness::RunOptions options = ScriptOptions(node, {}, false);
  options.env.push_back({"LD_PRELOAD", XFERWAT_FAILING_CALLS});
  options.env.push_back({"XFERWAT_TEST_FAIL_CLOSE_OF", "/FD/XFERWAT.LOG"});
  harness::RunResult r = node.Run(options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.errors,
            "xferwat: the request is stored and the run ends with 13 all the same, but runtime error 30 while "
            "closing: C:\\FD\\XFERWAT.LOG (" + node.root + "/FD/XFERWAT.LOG): Input/output error\n"
            "after-call: file received incomplete, request written\n");
  EXPECT_TRUE(fixtures::FileExists(node.Host("FD/NETMAIL/2.MSG")));
}
#endif

}  // namespace
