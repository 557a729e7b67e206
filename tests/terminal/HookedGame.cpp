// The game with a sleep in the window where a pause gives the terminal
// back, so that a test can land Ctrl-Z inside it. It says when it is there
// with a file "in-window" in $NINEROOMS_HOOK_DIR.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "console/ConsoleBackend.h"
#include "game/MainLoop.h"

int main() {
  KeyModeReleaseHook = [] {
    if (const char* dir = std::getenv("NINEROOMS_HOOK_DIR")) {
      std::ofstream(std::string(dir) + "/in-window");
    }
    usleep(1000 * 1000);
  };
  return RunOnConsole(SystemConsole(), PlayGame);
}
