/*
 * Spawns the game executable on descriptors that stay the caller's to close, and gathers how it
 * ended. The constructor leaves behind a child process and the read end of its standard error
 * pipe; Wait polls until the child is reaped, then drains that pipe. The destructor kills and
 * reaps a child that Wait has not collected. A pid_ of -1 tells both that there is nothing to
 * reap.
 */
#include "hostile/GameOnStreams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

RunningGame::RunningGame(int input, int output, bool ignoreSigpipe) {
  // The test's own writes to a game that has gone must fail, not kill it.
  (void)signal(SIGPIPE, SIG_IGN);
  int errors[2] = {-1, -1};
  if (pipe2(errors, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  }
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigfillset(&defaults);
  if (ignoreSigpipe) {
    // An ignored signal stays ignored across exec, and this process ignores SIGPIPE by now, so
    // leaving it out of the reset set is enough.
    sigdelset(&defaults, SIGPIPE);
  }
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {const_cast<char*>(NINEROOMS_EXECUTABLE), nullptr};
  char lang[] = "LANG=C.UTF-8";
  char* envp[] = {lang, nullptr};
  if (posix_spawn(&pid_, NINEROOMS_EXECUTABLE, &actions, &attributes, argv, envp) != 0) {
    ADD_FAILURE() << "cannot start the game";
    // A failed spawn leaves the id unspecified, and the destructor would signal whatever it held.
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While this copy of the write end stayed open, the read loop in Wait would never reach end of
  // file.
  close(errors[1]);
  errors_ = errors[0];
}

RunningGame::~RunningGame() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (errors_ >= 0) {
    close(errors_);
  }
}

GameEnding RunningGame::Wait(std::chrono::milliseconds limit) {
  GameEnding ending;
  if (pid_ <= 0) {
    return ending;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  rusage usage{};
  for (;;) {
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      // Blocks only briefly after SIGKILL, and fills in status and usage for the code below.
      wait4(pid_, &status, 0, &usage);
      ending.TimedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Once reaped, the id may be reused, so the destructor must not signal it; a second Wait returns
  // a default GameEnding.
  pid_ = -1;
  ending.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(status)) {
    ending.ExitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ending.Signal = WTERMSIG(status);
  }
  // The game has ended, so its standard error is at its end too.
  char buffer[512];
  for (ssize_t count = 0; (count = read(errors_, buffer, sizeof buffer)) > 0;) {
    ending.Errors.append(buffer, static_cast<std::size_t>(count));
  }
  return ending;
}
