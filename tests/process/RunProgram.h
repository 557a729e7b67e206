// Runs a program as a shell or a parent process would: its standard input
// and output through pipes or on descriptors the test sets up, its standard
// error always captured, and its ending (status or signal, peak memory, CPU
// time).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProgramRun {
  std::string Output;     // standard output, when it was a pipe to the runner
  std::string Errors;     // standard error
  int ExitStatus = -1;    // -1 when a signal ended it
  int Signal = 0;         // the signal that ended it, or 0
  long PeakRssKiB = 0;    // the child's maximum resident set
  double CpuSeconds = 0;  // user and system time
  bool TimedOut = false;  // it was killed after the time limit
};

// Fills up to `size` bytes of the input; 0 ends it.
using InputSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// Takes each piece of the output as it comes.
using OutputSink = std::function<void(std::string_view bytes)>;

// An input source of `head`, then `count` copies of `fill`, then `tail`.
InputSource RepeatedInput(std::string head, char fill, std::size_t count, std::string tail);

// What a standard stream of the program is: a pipe to or from the runner,
// a descriptor of the test's own (duplicated into the program), or closed.
struct StreamSetup {
  enum class Kind { Piped, Descriptor, Closed };
  Kind How = Kind::Piped;
  int Descriptor = -1;
};
inline StreamSetup OnDescriptor(int descriptor) { return {StreamSetup::Kind::Descriptor, descriptor}; }
inline constexpr StreamSetup ClosedStream{StreamSetup::Kind::Closed, -1};

struct ProgramSetup {
  // "NAME=value" entries added to a clean environment holding only PATH.
  std::vector<std::string> Environment;
  StreamSetup Input;
  StreamSetup Output;
  // Every signal starts at its default action, as from a shell; with this
  // SIGPIPE starts ignored, as under a parent that ignores it.
  bool SigpipeIgnored = false;
};

// A program started and not yet waited for. The destructor kills it.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string>& command, const ProgramSetup& setup);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Writes `input` to a piped standard input (then closes it), passes a
  // piped standard output to `output`, collects standard error, and waits
  // for the end, killing the program once `limit` has passed.
  ProgramRun Finish(const InputSource& input, const OutputSink& output, std::chrono::milliseconds limit);
  // The same for a program whose input and output the test itself handles.
  ProgramRun Finish(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
};

// `input` is written to the program's standard input, which is then
// closed; standard output is collected in the run's Output.
ProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                      std::string_view input, int timeLimitSeconds = 60);

// For large inputs: they are made as they are written, so that this process
// stays small. (Linux counts the parent's memory at spawn in the child's
// peak, so a large parent would hide what the child uses.)
ProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                      const InputSource& input, int timeLimitSeconds = 60);

// For large outputs: they go to `output` and the run's Output stays empty.
ProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                      const InputSource& input, const OutputSink& output, int timeLimitSeconds = 60);

// While one lives, SIGPIPE is ignored in this process, so that a write to a
// program that has gone fails with EPIPE instead of ending the test; the
// action it had before is put back after.
class SigpipeIgnoredHere {
 public:
  SigpipeIgnoredHere();
  ~SigpipeIgnoredHere();
  SigpipeIgnoredHere(const SigpipeIgnoredHere&) = delete;
  SigpipeIgnoredHere& operator=(const SigpipeIgnoredHere&) = delete;

 private:
  struct sigaction previous_ {};
};

bool ProgramExists(const std::string& name);

// `command` with the clock frozen at `when` (local time, "YYYY-MM-DD
// hh:mm:ss") by libfaketime, preloaded directly; nothing when libfaketime
// is not installed. Not through the faketime wrapper: a wrapper that is
// killed leaves its semaphore behind, and a later wrapper given the same
// pid then fails with "sem_open: File exists".
std::optional<std::vector<std::string>> UnderPinnedClock(const std::string& when, std::vector<std::string> command);

inline constexpr const char* MissingFaketime = "libfaketime is not installed (Debian package faketime)";
