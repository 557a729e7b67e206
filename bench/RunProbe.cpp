// Starts one program and measures it from the outside: the wall time to its
// end (or to a marker on its output), its peak RSS, its exit status and the
// CPU time it used. A small launcher of its own, so the figures are not
// those of the script that drives the benchmark: a child's peak RSS counts
// the memory of the process it was started from. For that reason it uses
// the C library only (it is linked with --as-needed, so libstdc++ is not
// even loaded).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

char Output[64 * 1024];
constexpr std::size_t MaxSetenv = 16;
// The marker may straddle two reads: the last bytes seen are kept.
char Tail[2 * 1024];
std::size_t TailSize = 0;

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool EndsWithMarker(const char* bytes, std::size_t size, const char* marker, std::size_t markerSize) {
  if (size >= sizeof Tail) {
    bytes += size - sizeof Tail;
    size = sizeof Tail;
  }
  if (TailSize + size > sizeof Tail) {
    const std::size_t drop = TailSize + size - sizeof Tail;
    std::memmove(Tail, Tail + drop, TailSize - drop);
    TailSize -= drop;
  }
  std::memcpy(Tail + TailSize, bytes, size);
  TailSize += size;
  return TailSize >= markerSize && std::memcmp(Tail + TailSize - markerSize, marker, markerSize) == 0;
}

int Usage(const char* name) {
  (void)std::fprintf(
      stderr,
      "usage: %s [--stdin FILE] [--stdout FILE] [--until MARKER] [--setenv NAME=VALUE]... -- PROGRAM [ARG...]\n"
      "Prints: seconds peak-RSS-KiB exit-status CPU-seconds. With --until the time is taken when the\n"
      "output ends with MARKER; standard input is then closed and the program runs to its end.\n"
      "--setenv is for the program only (a preloaded fake clock must not stop the probe's).\n",
      name);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* stdinPath = nullptr;
  const char* stdoutPath = nullptr;
  const char* marker = nullptr;
  const char* extraEnv[MaxSetenv];
  std::size_t extraCount = 0;
  int first = 1;
  for (; first < argc; ++first) {
    const char* option = argv[first];
    if (std::strcmp(option, "--") == 0) {
      ++first;
      break;
    }
    if (first + 1 >= argc) {
      return Usage(argv[0]);
    }
    if (std::strcmp(option, "--stdin") == 0) {
      stdinPath = argv[++first];
    } else if (std::strcmp(option, "--stdout") == 0) {
      stdoutPath = argv[++first];
    } else if (std::strcmp(option, "--setenv") == 0 && extraCount < MaxSetenv &&
               std::strchr(argv[first + 1], '=') != nullptr) {
      extraEnv[extraCount++] = argv[++first];
    } else if (std::strcmp(option, "--until") == 0 && std::strlen(argv[first + 1]) <= sizeof Tail) {
      marker = argv[++first];
    } else {
      return Usage(argv[0]);
    }
  }
  if (first >= argc) {
    return Usage(argv[0]);
  }

  int inputPipe[2] = {-1, -1};
  int outputPipe[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (marker != nullptr) {
    if (pipe2(inputPipe, O_CLOEXEC) != 0 || pipe2(outputPipe, O_CLOEXEC) != 0) {
      std::perror("pipe");
      return 2;
    }
    posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath != nullptr ? stdinPath : "/dev/null", O_RDONLY,
                                     0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath != nullptr ? stdoutPath : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }

  // The program's environment: this one, with --setenv replacing or adding.
  std::size_t inherited = 0;
  while (environ[inherited] != nullptr) {
    ++inherited;
  }
  static char* childEnv[4096];
  if (inherited + extraCount + 1 > sizeof childEnv / sizeof childEnv[0]) {
    (void)std::fprintf(stderr, "%s: too many environment variables\n", argv[0]);
    return 2;
  }
  std::size_t used = 0;
  for (std::size_t i = 0; i < inherited; ++i) {
    bool replaced = false;
    for (std::size_t j = 0; j < extraCount; ++j) {
      const std::size_t nameSize = static_cast<std::size_t>(std::strchr(extraEnv[j], '=') - extraEnv[j]) + 1;
      replaced = replaced || std::strncmp(environ[i], extraEnv[j], nameSize) == 0;
    }
    if (!replaced) {
      childEnv[used++] = environ[i];
    }
  }
  for (std::size_t j = 0; j < extraCount; ++j) {
    childEnv[used++] = const_cast<char*>(extraEnv[j]);
  }
  childEnv[used] = nullptr;

  const double start = Now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[first], &actions, nullptr, argv + first, childEnv);
  if (spawned != 0) {
    (void)std::fprintf(stderr, "%s: %s\n", argv[first], std::strerror(spawned));
    return 2;
  }
  double stop = start;
  if (marker != nullptr) {
    close(inputPipe[0]);
    close(outputPipe[1]);
    const std::size_t markerSize = std::strlen(marker);
    bool found = false;
    for (;;) {
      const ssize_t count = read(outputPipe[0], Output, sizeof Output);
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count <= 0) {
        break;
      }
      if (!found && EndsWithMarker(Output, static_cast<std::size_t>(count), marker, markerSize)) {
        stop = Now();
        found = true;
        // End of input: the game ends at its prompt.
        close(inputPipe[1]);
      }
    }
    if (!found) {
      (void)std::fprintf(stderr, "%s: the output never ended with the marker\n", argv[first]);
      close(inputPipe[1]);
    }
    close(outputPipe[0]);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (marker == nullptr) {
    stop = Now();
  }
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  std::printf("%.9f %ld %d %.6f\n", stop - start, usage.ru_maxrss, exitStatus,
              seconds(usage.ru_utime) + seconds(usage.ru_stime));
  return 0;
}
