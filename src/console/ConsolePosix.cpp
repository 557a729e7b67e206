// The console on POSIX systems, where no command interpreter pauses or
// clears: the game does both itself, with the terminal's own strings when it
// plays on one. This file wires the parts: the terminal (PosixTerminal.cpp),
// the edited input (EditedInput.cpp) and the converter (IconvConverter.cpp).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ConsoleBackend.h"
#include "EditedInput.h"
#include "PosixTerminal.h"
#include "TextCodeset.h"

namespace {

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  StartInteracting();
  return ReadInputLine(buffer, size);
}

// One key press, unechoed, without waiting for Enter. Signals still work:
// Ctrl-C must end the game, not be taken as the key. True for a key, false
// at end of input; a read error ends the run once the terminal is back.
bool WaitForKey() {
  // Key mode may still be on from the line before (see EditedInput.cpp):
  // the player's settings are the ones saved then.
  if (!KeyModeOn() && !SaveTerminalSettings()) {
    return true;
  }
  StartInteracting();
  return TakeOneKey();
}

void ClearOnPosix() {
  // A file, a pipe or a terminal without a description gets a form feed:
  // it marks the clear without wiping a screen on replay. The terminal's
  // own clear leaves its scroll-back alone.
  const std::string& clear = TerminalStringsInUse().Clear;
  if (clear.empty()) {
    WriteRaw("\f");
    return;
  }
  StartInteracting();
  WriteRaw(clear);
  FlushOutput();
  ForgetShown();
}

}  // namespace

// The C library takes a path's bytes as they are.
std::FILE* OpenFileAsGiven(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

ConsoleBinding SystemConsole() {
  const bool inputIsTerminal = isatty(STDIN_FILENO) != 0;
  const bool outputIsTerminal = isatty(STDOUT_FILENO) != 0;
  SetUpTerminal(inputIsTerminal, outputIsTerminal);
  ConsoleBinding binding;
  binding.ReadInput = ReadStandardInput;
  binding.WriteOutput = WriteToTerminal;
  // A script gives no key to wait for.
  binding.Pause = [inputIsTerminal] { PauseForKey(inputIsTerminal ? WaitForKey : nullptr); };
  binding.Clear = ClearOnPosix;
  binding.Finish = GiveTheTerminalBack;
  binding.InputIsTerminal = inputIsTerminal;
  std::optional<Diagnostic> note;
  binding.Encoding =
      UsableEncoding(EncodingForLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")), note);
  if (note) {
    WriteDiagnostic(*note);
  }
  SetUpEditedInput(inputIsTerminal && outputIsTerminal, binding.Encoding, TerminalStringsInUse());
  binding.EchoesInput = inputIsTerminal && outputIsTerminal;
  return binding;
}

Language PlayerLanguage() {
  return LanguageForLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                           std::getenv("LANG"));
}
