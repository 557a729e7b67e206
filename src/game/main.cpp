// The program: its arguments, then the game on the process's own console.
#include <string_view>
#include <vector>

#include "../console/Console.h"
#include "../console/Diagnostics.h"
#include "CommandLine.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return RunCommandLine(arguments, SystemConsole, WriteDiagnostic, PlayerLanguage());
}
