#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

bool ProgramExists(const std::string& name) {
  const std::string command = "command -v " + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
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
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  // The child starts with default signal handling, as from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  const char* path = std::getenv("PATH");
  std::vector<std::string> envStrings = {std::string("PATH=").append(path != nullptr ? path : "/usr/bin:/bin")};
  envStrings.insert(envStrings.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  envp.reserve(envStrings.size() + 1);
  for (std::string& entry : envStrings) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(toChild[0]);
  close(fromChild[1]);
  if (spawned != 0) {
    close(toChild[1]);
    close(fromChild[0]);
    throw std::runtime_error("cannot start " + command[0]);
  }

  // Our own writes to a child that stopped reading must fail, not kill us.
  (void)signal(SIGPIPE, SIG_IGN);
  fcntl(toChild[1], F_SETFL, O_NONBLOCK);
  ProgramRun run;
  int writeFd = toChild[1];
  std::vector<char> pending(65536);
  std::size_t pendingPos = 0;
  std::size_t pendingEnd = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
  char buffer[65536];
  bool outputOpen = true;
  while (outputOpen) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      run.TimedOut = true;
      break;
    }
    pollfd fds[2] = {{fromChild[0], POLLIN, 0}, {writeFd, POLLOUT, 0}};
    const int ready = poll(fds, writeFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      break;
    }
    if (writeFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      if (pendingPos == pendingEnd) {
        pendingPos = 0;
        pendingEnd = input(pending.data(), pending.size());
      }
      const ssize_t count = pendingEnd == 0 ? 0 : write(writeFd, pending.data() + pendingPos, pendingEnd - pendingPos);
      if (count > 0) {
        pendingPos += static_cast<std::size_t>(count);
      }
      if (pendingEnd == 0 || (count < 0 && errno != EAGAIN)) {
        close(writeFd);
        writeFd = -1;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t count = read(fromChild[0], buffer, sizeof buffer);
      if (count > 0) {
        output(std::string_view(buffer, static_cast<std::size_t>(count)));
      } else if (count == 0 || errno != EINTR) {
        outputOpen = false;
      }
    }
  }
  if (writeFd >= 0) {
    close(writeFd);
  }
  close(fromChild[0]);
  // A child that closed its output may still be running: give it until the
  // deadline, then kill it.
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child || (done < 0 && errno != EINTR)) {
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      run.TimedOut = true;
      wait4(child, &status, 0, &usage);
      break;
    }
    usleep(2000);
  }
  run.PeakRssKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    run.ExitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.Signal = WTERMSIG(status);
  }
  return run;
}

std::optional<std::vector<std::string>> UnderPinnedClock(const std::string& when, std::vector<std::string> command) {
  const std::string library = NINEROOMS_LIBFAKETIME;
  if (library.empty() || access(library.c_str(), R_OK) != 0) {
    return std::nullopt;
  }
  command.insert(command.begin(), {"env", "LD_PRELOAD=" + library, "FAKETIME=" + when});
  return command;
}
