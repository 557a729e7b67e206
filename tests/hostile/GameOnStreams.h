// The real executable started on descriptors a test sets up, as a parent
// hands them over: pipes in either mode, files, closed descriptors.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

struct GameEnding {
  int ExitStatus = -1;  // -1 when a signal ended it
  int Signal = 0;
  std::string Errors;  // everything it wrote on standard error
  double CpuSeconds = 0;
  bool TimedOut = false;  // killed after the time limit
};

class RunningGame {
 public:
  // The game with `input` and `output` as its standard input and output
  // (-1: closed), its standard error into a pipe, every signal at its
  // default but SIGPIPE, which it inherits ignored with `ignoreSigpipe`.
  RunningGame(int input, int output, bool ignoreSigpipe);
  ~RunningGame();
  RunningGame(const RunningGame&) = delete;
  RunningGame& operator=(const RunningGame&) = delete;

  // Waits for the end, killing the game once `limit` has passed.
  GameEnding Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int errors_ = -1;
};
