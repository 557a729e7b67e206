// The game as it is, with one addition for the tests: every byte the
// console is handed from the terminal, the edited lines with their LF, is
// also appended to the file named by $NINEROOMS_LINES, so that a test can
// compare what the screen showed with what the game read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "console/Console.h"
#include "game/MainLoop.h"

int main() {
  const char* path = std::getenv("NINEROOMS_LINES");
  const int lines = path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ConsoleBinding console = SystemConsole();
  console.ReadInput = [read = console.ReadInput, lines](char* buffer, std::size_t size) {
    const std::size_t count = read(buffer, size);
    if (lines >= 0 && count > 0 && write(lines, buffer, count) != static_cast<ssize_t>(count)) {
      std::abort();
    }
    return count;
  };
  return RunOnConsole(console, PlayGame);
}
