// The few strings the game writes to a terminal, from the terminal's own
// description (terminfo) rather than guessed.
#pragma once

#include <string>

struct TerminalStrings {
  std::string Clear;           // clear: home the cursor, empty the screen
  std::string EnterAlternate;  // smcup: the screen of full-screen programs
  std::string LeaveAlternate;  // rmcup: back to the shell's screen
  std::string Up;              // cuu1: one row up (line editing)
  std::string ClearToEnd;      // ed: empty the screen from the cursor on
};

// The strings of the entry that TERM names for the terminal on `fd`, each
// empty where the entry has none; all empty when TERM is unset or unknown.
TerminalStrings LookUpTerminal(int fd);
