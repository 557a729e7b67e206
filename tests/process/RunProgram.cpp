/*
 * Starts a child process with chosen standard streams, feeds and drains its pipes from one thread,
 * and reports how it ended. The StartedProgram constructor builds the pipes and spawns the child;
 * Finish then polls the pipes until the output ends close or the time runs out, reaps the child
 * and fills a ProgramRun. The pid and the three descriptors carry the state between the two, with
 * -1 meaning nothing left to close or reap. The RunProgram overloads wrap both steps, each handing
 * on to the next more general one.
 */
#include "process/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Resetting to -1 makes a second call harmless and tells the polling loop in Finish that this
// stream is done.
void CloseIfOpen(int& descriptor) {
  if (descriptor >= 0) {
    close(descriptor);
    descriptor = -1;
  }
}

// A pipe whose ends no other child inherits; the end the program gets is
// duplicated onto its standard stream, which clears the flag there.
std::array<int, 2> MakePipe() {
  std::array<int, 2> ends{-1, -1};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  return ends;
}

// Reads what is there; false at the end or on an error.
bool ReadSome(int descriptor, const OutputSink& sink) {
  char buffer[65536];
  const ssize_t count = read(descriptor, buffer, sizeof buffer);
  if (count > 0) {
    sink(std::string_view(buffer, static_cast<std::size_t>(count)));
    return true;
  }
  // An interrupted or not yet ready read counts as still open, so the caller keeps the descriptor
  // and polls again; a count of 0 is the end of the stream.
  return count < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

SigpipeIgnoredHere::SigpipeIgnoredHere() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_);
}

// The action is process-wide, so nested guards must end in reverse order for the right one to come
// back.
SigpipeIgnoredHere::~SigpipeIgnoredHere() { sigaction(SIGPIPE, &previous_, nullptr); }

// The shell resolves the name, so its built-ins count as well as files on PATH.
bool ProgramExists(const std::string& name) {
  const std::string command = "command -v " + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The position lives in the returned closure, so successive calls go on where the last one
// stopped, and the fill is never held in memory as a whole. With head "ab", three 'x', tail "c"
// and a size of 4, the calls give "abxx", then "xc", then 0 bytes.
InputSource RepeatedInput(std::string head, char fill, std::size_t count, std::string tail) {
  return [head = std::move(head), fill, count, tail = std::move(tail), pos = std::size_t{0}](char* buffer,
                                                                                             std::size_t size) mutable {
    std::size_t written = 0;
    while (written < size) {
      if (pos < head.size()) {
        buffer[written++] = head[pos];
      } else if (pos < head.size() + count) {
        const std::size_t run = std::min(size - written, head.size() + count - pos);
        std::fill_n(buffer + written, run, fill);
        written += run;
        pos += run;
        continue;
      } else if (pos < head.size() + count + tail.size()) {
        buffer[written++] = tail[pos - head.size() - count];
      } else {
        break;
      }
      ++pos;
    }
    return written;
  };
}

StartedProgram::StartedProgram(const std::vector<std::string>& command, const ProgramSetup& setup) {
  std::array<int, 2> toChild{-1, -1};
  std::array<int, 2> fromChild{-1, -1};
  const std::array<int, 2> errors = MakePipe();
  if (setup.Input.How == StreamSetup::Kind::Piped) {
    toChild = MakePipe();
  }
  if (setup.Output.How == StreamSetup::Kind::Piped) {
    fromChild = MakePipe();
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added. A pipe end of -1 is passed for a
  // stream that is not piped, and is then not looked at.
  const auto place = [&actions](const StreamSetup& stream, int pipeEnd, int target) {
    switch (stream.How) {
      case StreamSetup::Kind::Piped:
        posix_spawn_file_actions_adddup2(&actions, pipeEnd, target);
        break;
      case StreamSetup::Kind::Descriptor:
        posix_spawn_file_actions_adddup2(&actions, stream.Descriptor, target);
        break;
      case StreamSetup::Kind::Closed:
        posix_spawn_file_actions_addclose(&actions, target);
        break;
    }
  };
  place(setup.Input, toChild[0], STDIN_FILENO);
  place(setup.Output, fromChild[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  // Ignored signals stay ignored across an exec, and so does the mask of blocked ones; without
  // both resets the child would inherit whatever this process had set up.
  sigfillset(&defaults);
  if (setup.SigpipeIgnored) {
    // Left out of the defaults, it keeps the action it has here at the
    // spawn: ignored, for as long as the spawn takes.
    sigdelset(&defaults, SIGPIPE);
  }
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  const char* path = std::getenv("PATH");
  // The list must be complete before the pointers below are taken, since a later insertion could
  // move the strings.
  std::vector<std::string> envStrings = {std::string("PATH=").append(path != nullptr ? path : "/usr/bin:/bin")};
  envStrings.insert(envStrings.end(), setup.Environment.begin(), setup.Environment.end());
  std::vector<char*> envp;
  envp.reserve(envStrings.size() + 1);
  for (std::string& entry : envStrings) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  int spawned = 0;
  if (setup.SigpipeIgnored) {
    // The guard covers just the spawn, so the rest of this process gets its own SIGPIPE action
    // back at once.
    const SigpipeIgnoredHere ignored;
    spawned = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  } else {
    spawned = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child has its own copies now. If the parent kept a write end open, reading that pipe would
  // never reach its end and Finish would run to the deadline.
  close(errors[1]);
  CloseIfOpen(toChild[0]);
  CloseIfOpen(fromChild[1]);
  errors_ = errors[0];
  input_ = toChild[1];
  output_ = fromChild[0];
  // posix_spawnp returns its error instead of setting errno. The descriptors are closed by hand
  // because the destructor does not run for an object whose constructor throws.
  if (spawned != 0) {
    pid_ = -1;
    CloseIfOpen(errors_);
    CloseIfOpen(input_);
    CloseIfOpen(output_);
    throw std::runtime_error("cannot start " + command[0]);
  }
  if (input_ >= 0) {
    // A blocking write larger than the room in the pipe could stall here while the child itself
    // waits for its output to be read, and neither would move again.
    fcntl(input_, F_SETFL, O_NONBLOCK);
  }
}

StartedProgram::~StartedProgram() {
  // A positive pid means the child has not been reaped, so the number cannot yet belong to another
  // process.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  CloseIfOpen(input_);
  CloseIfOpen(output_);
  CloseIfOpen(errors_);
}

ProgramRun StartedProgram::Finish(std::chrono::milliseconds limit) {
  // The empty source closes a piped input at its first turn, and a piped output is drained and
  // thrown away.
  return Finish([](char*, std::size_t) { return std::size_t{0}; }, [](std::string_view) {}, limit);
}

ProgramRun StartedProgram::Finish(const InputSource& input, const OutputSink& output, std::chrono::milliseconds limit) {
  ProgramRun run;
  // Finish reaps the child, so a second call has nothing to wait for and returns a default run.
  if (pid_ <= 0) {
    return run;
  }
  // Our own writes to a program that stopped reading must fail, not end us.
  std::optional<SigpipeIgnoredHere> ignored;
  if (input_ >= 0) {
    ignored.emplace();
  }
  const OutputSink errors = [&run](std::string_view bytes) { run.Errors.append(bytes); };
  std::vector<char> pending(65536);
  std::size_t pendingPos = 0;
  std::size_t pendingEnd = 0;
  const auto deadline = Clock::now() + limit;
  // Input does not keep the loop going: once both output ends are closed, unsent input is dropped.
  while (output_ >= 0 || errors_ >= 0) {
    // The cast drops fractions, so less than a whole millisecond left counts as time up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill(pid_, SIGKILL);
      run.TimedOut = true;
      break;
    }
    // Rebuilt each round, so closed streams drop out and no old revents survive a poll that was
    // interrupted.
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    for (const int descriptor : {errors_, output_}) {
      if (descriptor >= 0) {
        fds[count++] = {descriptor, POLLIN, 0};
      }
    }
    if (input_ >= 0) {
      fds[count++] = {input_, POLLOUT, 0};
    }
    if (poll(fds.data(), count, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) {
        continue;
      }
      if (fds[i].fd == input_) {
        // The source is asked for more only when the last piece is fully written. If the pipe
        // takes 4096 of 65536 bytes, pendingPos becomes 4096 and the next round writes from there.
        if (pendingPos == pendingEnd) {
          pendingPos = 0;
          pendingEnd = input(pending.data(), pending.size());
        }
        const ssize_t written =
            pendingEnd == 0 ? 0 : write(input_, pending.data() + pendingPos, pendingEnd - pendingPos);
        if (written > 0) {
          pendingPos += static_cast<std::size_t>(written);
        }
        // Either the source has ended, and closing gives the child its end of file, or the write
        // failed for good, as with EPIPE when the reader is gone.
        if (pendingEnd == 0 || (written < 0 && errno != EAGAIN && errno != EINTR)) {
          CloseIfOpen(input_);
        }
      } else if (fds[i].fd == output_) {
        if (!ReadSome(output_, output)) {
          CloseIfOpen(output_);
        }
      } else if (!ReadSome(errors_, errors)) {
        CloseIfOpen(errors_);
      }
    }
  }
  // Closed before the wait, so that a child still reading its input sees the end and can finish.
  CloseIfOpen(input_);
  CloseIfOpen(output_);
  CloseIfOpen(errors_);
  // A program that closed its streams may still be running: give it until
  // the deadline, then kill it.
  int status = 0;
  rusage usage{};
  for (;;) {
    // wait4 reaps the child and gives the resource usage of that one process; WNOHANG returns 0
    // while it still runs, which leaves room for the deadline check.
    const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      break;
    }
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      run.TimedOut = true;
      wait4(pid_, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The pid is free for reuse once reaped, so the destructor must not signal it.
  pid_ = -1;
  run.PeakRssKiB = usage.ru_maxrss;
  // Seconds and microseconds are summed apart: 1.7 s of user and 0.6 s of system time give 1 +
  // 1300000 / 1e6 = 2.3.
  run.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(status)) {
    run.ExitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.Signal = WTERMSIG(status);
  }
  return run;
}

ProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                      std::string_view input, int timeLimitSeconds) {
  return RunProgram(
      command, environment,
      [input](char* buffer, std::size_t size) mutable {
        const std::size_t count = std::min(size, input.size());
        std::copy_n(input.data(), count, buffer);
        input.remove_prefix(count);
        return count;
      },
      timeLimitSeconds);
}

ProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                      const InputSource& input, int timeLimitSeconds) {
  std::string output;
  ProgramRun run = RunProgram(
      command, environment, input, [&output](std::string_view bytes) { output.append(bytes); }, timeLimitSeconds);
  run.Output = std::move(output);
  return run;
}

ProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                      const InputSource& input, const OutputSink& output, int timeLimitSeconds) {
  ProgramSetup setup;
  // Input and Output keep their default, Piped, so both pass through Finish.
  setup.Environment = environment;
  StartedProgram program(command, setup);
  return program.Finish(input, output, std::chrono::seconds(timeLimitSeconds));
}

std::optional<std::vector<std::string>> UnderPinnedClock(const std::string& when, std::vector<std::string> command) {
  const std::string library = NINEROOMS_LIBFAKETIME;
  if (library.empty() || access(library.c_str(), R_OK) != 0) {
    return std::nullopt;
  }
  // The settings go through env rather than the spawn environment, so the library is preloaded
  // into the command and not into env. As env replaces itself with the command, the pid stays the
  // same and a kill at the time limit reaches the command.
  command.insert(command.begin(), {"env", "LD_PRELOAD=" + library, "FAKETIME=" + when});
  return command;
}
