// The program's arguments. With none the game is seeded from the clock;
// --help (or -h), --version and --seed N are the options, "--" ends them,
// and anything else, an operand included, is refused before anything is
// played.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "../console/Console.h"
#include "../console/Diagnostics.h"

// Takes each line of a usage error (WriteDiagnostic, in the program).
using ErrorWriter = std::function<void(const Diagnostic& line)>;

// Runs the program for `arguments` (the program's name not included) and
// returns its exit status. The console is opened only once the arguments
// are known to be good, so a usage error gives nothing but the error and
// its hint to `writeError` and returns 2. --help is written in `language`,
// the player's, as the diagnostics are.
int RunCommandLine(std::span<const std::string_view> arguments, const std::function<ConsoleBinding()>& openConsole,
                   const ErrorWriter& writeError, Language language);
