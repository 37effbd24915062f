// Writes the README's example node: an outbound call to 2:246/1 whose last
// file arrived incomplete. Usage: make_example_node <directory> (installed
// as xferwat-example-node). Drive C: of the node is <directory>/c, so run it
// with XFERWAT_DRIVE_C set. It adds to what is there: remove the directory
// first to start the example afresh.
#include <iostream>
#include <string>

#include "tests/support/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "make_example_node") << " <directory>\n";
    return 2;
  }
  std::string c = std::string(argv[1]) + "/c";
  fixtures::MakeDirectories(c + "/FD/NETMAIL");

  fixtures::WriteFile(c + "/FD/SETUP.FD", fixtures::SetupBytes(fixtures::ExampleSetup()));
  fixtures::WriteFile(c + "/FD/LASTCALL.FD", fixtures::LastCallBytes(fixtures::ExampleLastCall()));

  std::string log;
  log += fixtures::MailerLogLine("Calling 2:246/1 (Remote Node)");
  log += fixtures::MailerLogLine("Connect 33600/ARQ/V34");
  log += fixtures::MailerLogLine("Rcvd NODELIST.Z51 incomplete");
  log += fixtures::MailerLogLine("Mail transfer completed");
  fixtures::WriteFile(c + "/FD/FD.LOG", log);
  fixtures::WriteFile(c + "/FD/XFERWAT.PWD", "2:246/1.0 SECRET\r\n");
  return 0;
}
