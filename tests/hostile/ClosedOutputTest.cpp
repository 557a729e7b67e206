// Standard output that goes away while the game plays a long script, as in
// `ninerooms < long-script | head -c 100`: the game must end promptly
// instead of playing on blind or spinning.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Ending {
  int ExitStatus = -1;
  int Signal = 0;
  double SecondsAfterClose = 0;  // from the reader going away to the game's end
  double CpuSeconds = 0;
  bool TimedOut = false;
};

std::string LongScript() {
  const auto path = std::filesystem::temp_directory_path() / ("ninerooms-long-script-" + std::to_string(getpid()));
  std::ofstream script(path, std::ios::binary);
  // A million wrong inputs: far more answers than a pipe holds.
  for (int line = 0; line < 1 << 20; ++line) {
    script << "E\n";
  }
  return path.string();
}

// Runs the game with `script` as its input and `output` as its output
// (a path), or a pipe whose reader takes `readBytes` and then closes it.
Ending PlayWithOutputGoing(const std::string& script, bool ignoreSigpipe, const char* outputPath,
                           std::size_t readBytes) {
  int toReader[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, script.c_str(), O_RDONLY, 0);
  if (outputPath != nullptr) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath, O_WRONLY, 0);
  } else {
    EXPECT_EQ(pipe2(toReader, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, toReader[1], STDOUT_FILENO);
  }
  // As a shell starts it: default handling, or SIGPIPE ignored when the
  // shell itself was started so (`trap '' PIPE`).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigfillset(&defaults);
  if (ignoreSigpipe) {
    sigdelset(&defaults, SIGPIPE);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGPIPE, &ignoring, &previous);

  char* argv[] = {const_cast<char*>(NINEROOMS_EXECUTABLE), nullptr};
  char lang[] = "LANG=C.UTF-8";
  char* envp[] = {lang, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, NINEROOMS_EXECUTABLE, &actions, &attributes, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  Ending ending;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start the game";
    return ending;
  }
  auto closed = Clock::now();
  if (outputPath == nullptr) {
    close(toReader[1]);
    std::string taken;
    char buffer[64];
    while (taken.size() < readBytes) {
      const ssize_t count = read(toReader[0], buffer, std::min(sizeof buffer, readBytes - taken.size()));
      if (count <= 0) {
        break;
      }
      taken.append(buffer, static_cast<std::size_t>(count));
    }
    EXPECT_EQ(taken.size(), readBytes);
    // Let the game fill the pipe and block on it before the reader goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(toReader[0]);
    closed = Clock::now();
  }
  int status = 0;
  rusage usage{};
  for (;;) {
    if (wait4(child, &status, WNOHANG, &usage) == child) {
      break;
    }
    if (Clock::now() - closed > std::chrono::seconds(10)) {
      kill(child, SIGKILL);
      wait4(child, &status, 0, &usage);
      ending.TimedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ending.SecondsAfterClose = std::chrono::duration<double>(Clock::now() - closed).count();
  ending.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(status)) {
    ending.ExitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ending.Signal = WTERMSIG(status);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  return ending;
}

class ClosedOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Script = LongScript(); }
  static void TearDownTestSuite() { std::filesystem::remove(Script); }
  static std::string Script;
};
std::string ClosedOutput::Script;

TEST_F(ClosedOutput, ReaderGoingAwayEndsTheGameBySigpipe) {
  const Ending ending = PlayWithOutputGoing(Script, false, nullptr, 100);
  std::cout << "pipe closed, SIGPIPE default: ended after " << ending.SecondsAfterClose << " s, " << ending.CpuSeconds
            << " s of CPU\n";
  EXPECT_FALSE(ending.TimedOut);
  EXPECT_EQ(ending.Signal, SIGPIPE);
  EXPECT_LT(ending.SecondsAfterClose, 1.0);
  EXPECT_LT(ending.CpuSeconds, 1.0);
}

TEST_F(ClosedOutput, ReaderGoingAwayWithSigpipeIgnoredEndsWithStatusOne) {
  const Ending ending = PlayWithOutputGoing(Script, true, nullptr, 100);
  std::cout << "pipe closed, SIGPIPE ignored: ended after " << ending.SecondsAfterClose << " s, " << ending.CpuSeconds
            << " s of CPU\n";
  EXPECT_FALSE(ending.TimedOut);
  EXPECT_EQ(ending.Signal, 0);
  EXPECT_EQ(ending.ExitStatus, 1);
  EXPECT_LT(ending.SecondsAfterClose, 1.0);
  EXPECT_LT(ending.CpuSeconds, 1.0);
}

TEST_F(ClosedOutput, FullDiskEndsTheGameWithStatusOne) {
  const Ending ending = PlayWithOutputGoing(Script, false, "/dev/full", 0);
  EXPECT_FALSE(ending.TimedOut);
  EXPECT_EQ(ending.Signal, 0);
  EXPECT_EQ(ending.ExitStatus, 1);
  EXPECT_LT(ending.SecondsAfterClose, 1.0);
}

}  // namespace
