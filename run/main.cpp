#include "platform/platform.h"
#include "run/check.h"
#include "run/long_options.h"
#include "run/run.h"

int main(int argc, char** argv) {
  platform::StartUp(argc, argv);
  AnswerLongOption();
  AnswerCheck();
  RunSequence();
}
