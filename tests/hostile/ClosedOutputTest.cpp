// Standard output that goes away while the game plays a long script, as in
// `ninerooms < long-script | head -c 100`: the game must end promptly, and
// say why unless a signal ends it, instead of playing on blind or spinning.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "process/RunProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string LongScript() {
  const auto path = std::filesystem::temp_directory_path() / ("ninerooms-long-script-" + std::to_string(getpid()));
  std::ofstream script(path, std::ios::binary);
  // A million wrong inputs: far more answers than a pipe holds.
  for (int line = 0; line < 1 << 20; ++line) {
    script << "E\n";
  }
  return path.string();
}

struct ClosedOutputCase {
  const char* Name;
  bool IgnoreSigpipe;
  const char* OutputPath;  // or nullptr: a pipe whose reader takes 100 bytes and goes
  int Signal;              // what ends the game: this signal, or
  int ExitStatus;          // this status
  const char* Errors;      // with this on standard error
};

void PrintTo(const ClosedOutputCase& c, std::ostream* out) { *out << c.Name; }

const ClosedOutputCase Cases[] = {
    {"ReaderGoesWithSigpipeAtItsDefault", false, nullptr, SIGPIPE, -1, ""},
    {"ReaderGoesWithSigpipeIgnored", true, nullptr, 0, 1, "ninerooms: cannot write standard output: Broken pipe\n"},
    {"FullDisk", false, "/dev/full", 0, 1, "ninerooms: cannot write standard output: No space left on device\n"},
};

class ClosedOutput : public ::testing::TestWithParam<ClosedOutputCase> {
 protected:
  static void SetUpTestSuite() { Script = LongScript(); }
  static void TearDownTestSuite() { std::filesystem::remove(Script); }
  static std::string Script;
};
std::string ClosedOutput::Script;

TEST_P(ClosedOutput, EndsTheGamePromptly) {
  const ClosedOutputCase& c = GetParam();
  const int input = open(Script.c_str(), O_RDONLY | O_CLOEXEC);
  int toReader[2] = {-1, -1};
  int output = -1;
  if (c.OutputPath != nullptr) {
    output = open(c.OutputPath, O_WRONLY | O_CLOEXEC);
  } else {
    ASSERT_EQ(pipe2(toReader, O_CLOEXEC), 0);
    output = toReader[1];
  }
  ASSERT_GE(input, 0);
  ASSERT_GE(output, 0);
  ProgramSetup setup;
  setup.Environment = {"LANG=C.UTF-8"};
  setup.Input = OnDescriptor(input);
  setup.Output = OnDescriptor(output);
  setup.SigpipeIgnored = c.IgnoreSigpipe;
  StartedProgram game({NINEROOMS_EXECUTABLE}, setup);
  close(input);
  close(output);
  if (c.OutputPath == nullptr) {
    std::string taken(100, '\0');
    std::size_t got = 0;
    for (ssize_t count = 0; got < taken.size() && (count = read(toReader[0], &taken[got], taken.size() - got)) > 0;) {
      got += static_cast<std::size_t>(count);
    }
    EXPECT_EQ(got, taken.size());
    // Let the game fill the pipe and block on it before the reader goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(toReader[0]);
  }
  const auto closed = Clock::now();
  const ProgramRun ending = game.Finish(std::chrono::seconds(60));
  const double afterClose = std::chrono::duration<double>(Clock::now() - closed).count();
  std::cout << c.Name << ": ended after " << afterClose << " s, " << ending.CpuSeconds << " s of CPU\n";
  EXPECT_FALSE(ending.TimedOut);
  EXPECT_EQ(ending.Signal, c.Signal);
  EXPECT_EQ(ending.ExitStatus, c.ExitStatus);
  EXPECT_EQ(ending.Errors, c.Errors);
  // Playing the script on blind, or spinning on the failed write, takes far
  // more CPU than this; a loaded machine may still delay the ending itself,
  // so the wall clock is only bounded loosely.
  EXPECT_LT(ending.CpuSeconds, 1.0);
  EXPECT_LT(afterClose, 20.0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ClosedOutput, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<ClosedOutputCase>& param) { return param.param.Name; });

}  // namespace
