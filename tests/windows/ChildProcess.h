// Runs a Windows program with piped standard input and output, as a script
// or a driver program would, and collects every byte it writes on
// standard output and standard error.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ChildRun {
  std::string Output;
  std::string Errors;  // standard error
  unsigned long ExitCode = 0;
  bool TimedOut = false;  // it was ended after the time limit
};

// One piece of input. When `WaitFor` is not empty the piece is written only
// once the output shows `WaitFor` (after where the previous wait found its
// text), as a player who reads each prompt before typing.
struct InputStep {
  std::string WaitFor;
  std::string Write;
};

struct ChildOptions {
  // Words after the program's name on its command line (no blanks or quotes
  // in them).
  std::vector<std::string> Arguments;
  // "NAME=value" entries that replace or add to this process's environment.
  std::vector<std::string> Environment;
  // Stop reading and close the output pipe after this many bytes.
  std::size_t OutputLimit = static_cast<std::size_t>(-1);
  int TimeLimitSeconds = 60;
};

// Standard input is closed after the last step; the child and everything
// it starts are ended when the time limit passes.
ChildRun RunChild(const std::string& program, const std::vector<InputStep>& steps, const ChildOptions& options);
