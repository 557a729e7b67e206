// Runs a program with piped input and output, as a shell pipeline would.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProgramRun {
  std::string Output;
  int ExitStatus = -1;    // -1 when a signal ended it
  int Signal = 0;         // the signal that ended it, or 0
  long PeakRssKiB = 0;    // the child's maximum resident set
  bool TimedOut = false;  // it was killed after the time limit
};

// `environment` entries ("NAME=value") are added to a clean environment
// holding only PATH; `input` is written to the program's standard input,
// which is then closed.
ProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                      std::string_view input, int timeLimitSeconds = 60);

// Fills up to `size` bytes of the input; 0 ends it.
using InputSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// For large inputs: they are made as they are written, so that this process
// stays small. (Linux counts the parent's memory at spawn in the child's
// peak, so a large parent would hide what the child uses.)
ProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                      const InputSource& input, int timeLimitSeconds = 60);

// Takes each piece of the output as it comes.
using OutputSink = std::function<void(std::string_view bytes)>;

// For large outputs: they go to `output` and the run's Output stays empty.
ProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                      const InputSource& input, const OutputSink& output, int timeLimitSeconds = 60);

// An input source of `head`, then `count` copies of `fill`, then `tail`.
InputSource RepeatedInput(std::string head, char fill, std::size_t count, std::string tail);

bool ProgramExists(const std::string& name);

// `command` with the clock frozen at `when` (local time, "YYYY-MM-DD
// hh:mm:ss") by libfaketime, preloaded directly; nothing when libfaketime
// is not installed. Not through the faketime wrapper: a wrapper that is
// killed leaves its semaphore behind, and a later wrapper given the same
// pid then fails with "sem_open: File exists".
std::optional<std::vector<std::string>> UnderPinnedClock(const std::string& when, std::vector<std::string> command);

inline constexpr const char* MissingFaketime = "libfaketime is not installed (Debian package faketime)";
