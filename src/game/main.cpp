// The program: its arguments, then the game on the process's own console.
#include <string>
#include <string_view>
#include <vector>

#include "../console/Console.h"
#include "../console/Diagnostics.h"
#include "CommandLine.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> given = ProgramArguments(argc, argv);
  const std::vector<std::string_view> arguments(given.begin(), given.end());
  return RunCommandLine(arguments, SystemConsole, WriteDiagnostic, PlayerLanguage());
}
