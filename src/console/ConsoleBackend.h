// What a platform binding needs from the console core: raw output, the
// state of the read under way, the ways a run ends, and the pause of a
// binding that makes its own. The texts and their codesets are apart, in
// TextCodeset.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Console.h"
#include "Diagnostics.h"

// A line is kept whole up to this size. Beyond it the rest is read and
// dropped: no command is that long, so it cannot change the answer.
inline constexpr std::size_t MaxLineBytes = std::size_t{64} * 1024;
// Longer runs of blanks are shortened to this many. Blanks only separate
// words, so a shortened run means the same to every command; without this a
// line of blanks followed by a word would not fit in the bound above.
inline constexpr std::size_t MaxBlankRun = std::size_t{4} * 1024;

// Appends bytes as they are, with no conversion (control sequences).
void WriteRaw(std::string_view bytes);
// Sends what has been written so far.
void FlushOutput();
// Whether the read under way is for the answer character (the ferry's
// question), not for a command line: a binding with its own input line
// offers the answers that fit, and a terminal keeps the answer out of the
// command history.
bool ReadingTheAnswer();
// Ends the run with `status` and, once the terminal is given back, the
// line on standard error.
[[noreturn]] void EndRunWith(int status, const Diagnostic& diagnostic);
// The binding of the run under way.
const ConsoleBinding& BoundConsole();
// The next line for the ferry's answers, read as a command line is.
std::string ReadAnswerLine();
// The key that released the last pause, as the binding read it, when it
// has it (POSIX sets it; empty otherwise).
extern std::string LastPauseKey;
// Ends the run as if the input had ended.
[[noreturn]] void EndOfInput();
// Ends the run with status 1 and, once the terminal is given back, one line
// on standard error saying that `action` ("read standard input" or "write
// standard output") failed, and why (`error`, an errno value, or 0).
[[noreturn]] void EndOnStreamError(const char* action, int error);

// The pause of a binding with no command interpreter to make it: the key
// request (`request`, or the usual one when null), then one key from
// `waitForKey` unless that is null (false: the input has ended), then the
// line's end.
void PauseForKey(bool (*waitForKey)(), const char* request = nullptr);
