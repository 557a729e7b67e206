// The game with two test hooks, for the terminal tests only:
// - a sleep in the window where a pause gives the terminal back, so that a
//   test can land Ctrl-Z inside it. It says when it is there with a file
//   "in-window" in $NINEROOMS_HOOK_DIR. The game has no hook for it: this
//   program's own tcsetattr stands in front of the C library's, and sleeps
//   after the player's settings are back while Ctrl-Z is held.
// - lines that end the game as a fault in it would, read where the game
//   reads its input: "throw" (an exception nothing catches), "abort", "segv"
//   (a write to nowhere), "overflow" (a stack that grows past its limit) and
//   "bus" (a read of a mapped page past the end of its file).
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "game/MainLoop.h"

namespace {

// Read through volatile, so that the compiler cannot see what it is and
// make the write into a trap instruction of its own.
int* volatile Nowhere = nullptr;

// Calls itself `depth` times, each call with a page of stack of its own.
int Deeper(std::size_t depth) {
  std::array<volatile char, 4096> frame{};
  frame[0] = static_cast<char>(depth);
  return depth == 0 ? 0 : Deeper(depth - 1) + frame[0];
}

void FaultOn(std::string_view line) {
  if (line == "throw\n") {
    throw std::runtime_error("the test's hidden command");
  }
  if (line == "abort\n") {
    std::abort();
  }
  if (line == "segv\n") {
    *Nowhere = 1;
  }
  if (line == "overflow\n") {
    // A limit of its own, whatever the shell's: the stack cannot grow past
    // 1 MiB, and 1 GiB of calls would need more.
    const rlimit small{std::size_t{1} << 20, std::size_t{1} << 20};
    setrlimit(RLIMIT_STACK, &small);
    (void)Deeper(std::size_t{1} << 18);
  }
  if (line == "bus\n") {
    const int file = memfd_create("empty", 0);
    const long page = sysconf(_SC_PAGESIZE);
    void* mapped =
        file < 0 ? MAP_FAILED : mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_SHARED, file, 0);
    if (mapped != MAP_FAILED) {
      (void)*static_cast<volatile char*>(mapped);
    }
  }
}

}  // namespace

// The game's tcsetattr. Line mode put back with SIGTSTP held, outside any
// handler (whose mask holds SIGTTIN too): a pause giving the terminal back,
// or the game's end. Then the window opens: the settings are the player's,
// and the game does not yet count them as given back.
extern "C" int tcsetattr(int fd, int actions, const termios* settings) noexcept {
  using Function = int (*)(int, int, const termios*);
  static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "tcsetattr"));
  const int result = real(fd, actions, settings);
  sigset_t held;
  sigprocmask(SIG_BLOCK, nullptr, &held);
  if ((settings->c_lflag & ICANON) != 0 && sigismember(&held, SIGTSTP) == 1 && sigismember(&held, SIGTTIN) == 0) {
    if (const char* dir = std::getenv("NINEROOMS_HOOK_DIR")) {
      std::ofstream(std::string(dir) + "/in-window");
    }
    usleep(1000 * 1000);
  }
  return result;
}

int main() {
  ConsoleBinding console = SystemConsole();
  console.ReadInput = [read = console.ReadInput](char* buffer, std::size_t size) {
    const std::size_t count = read(buffer, size);
    FaultOn({buffer, count});
    return count;
  };
  return RunOnConsole(console, PlayGame);
}
