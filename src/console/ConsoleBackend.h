// What the platform bindings need from the console core.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Console.h"

// Appends bytes as they are, with no conversion (control sequences).
void WriteRaw(std::string_view bytes);
// Sends what has been written so far.
void FlushOutput();
// Ends the run as if the input had ended.
[[noreturn]] void EndOfInput();
// Ends the run with status 1 and, once the terminal is given back, one line
// on standard error: "ninerooms: cannot `action`: `error`'s reason".
[[noreturn]] void EndOnStreamError(const char* action, int error);

// POSIX: when set, called as a pause gives the terminal back, after the
// player's settings are restored and before the game stops counting on key
// mode, with the signals held. A test sleeps there to land Ctrl-Z inside.
extern void (*KeyModeReleaseHook)();

// The platform's converter from UTF-8; nothing when a text has no form in
// the target encoding.
std::optional<std::string> ConvertFromUtf8(std::string_view text, TextEncoding encoding);

// The encoding a POSIX locale asks for: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty decides; null stands for unset.
TextEncoding EncodingForLocale(const char* lcAll, const char* lcCtype, const char* lang);
