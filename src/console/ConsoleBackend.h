// What the platform bindings need from the console core.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
// offers the answers that fit.
bool ReadingTheAnswer();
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

// POSIX: when set, called as a pause gives the terminal back, after the
// player's settings are restored and before the game stops counting on key
// mode, with the signals held. A test sleeps there to land Ctrl-Z inside.
extern void (*KeyModeReleaseHook)();

// Every text beyond ASCII that the game can write: the string literals of
// its sources, gathered when it is built (cmake/GameTexts.cmake), so that
// the console can check them all before it writes a thing. The diagnostics
// on standard error are apart: they convert their own texts.
std::span<const std::string_view> GameTexts();

enum class ConversionOutcome {
  Done,
  // The platform's converter does not know the encoding.
  UnknownEncoding,
  // The converter is known but could not be opened (no memory, ...).
  ConverterFailed,
  // A text has no form in the encoding.
  NoForm,
};

struct Conversion {
  ConversionOutcome Outcome = ConversionOutcome::Done;
  // When done, each text in the target encoding, in the order given.
  std::vector<std::string> Texts;
  // Otherwise why, for a line on standard error (the text without a form).
  std::string Reason;
};

// The platform's converter from UTF-8 to one encoding, open while it is
// kept: one text at a time, nothing when the text has no exact form.
using TextConverter = std::function<std::optional<std::string>(std::string_view text)>;
// Empty when it cannot be opened; `failure` then says why.
TextConverter OpenConverter(const TextEncoding& encoding, Conversion& failure);

// All of `texts` through one converter, opened once.
Conversion ConvertEachFromUtf8(std::span<const std::string_view> texts, const TextEncoding& encoding);

// One text through the platform's converter; nothing when it has no form
// in the encoding or there is no converter.
std::optional<std::string> ConvertFromUtf8(std::string_view text, const TextEncoding& encoding);

// Every game text in one encoding, converted once per process.
struct EncodedTexts {
  ConversionOutcome Outcome = ConversionOutcome::Done;
  std::string Reason;
  std::unordered_map<std::string_view, std::string> Bytes;
};
const EncodedTexts& GameTextsIn(const TextEncoding& encoding);

// The encoding a POSIX locale asks for: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty decides; null stands for unset. Pure
// string work: whether the platform can write it is checked apart.
TextEncoding EncodingForLocale(const char* lcAll, const char* lcCtype, const char* lang);

// The encoding to write in when the locale asks for `wanted`: it, if every
// text has a form in it; otherwise UTF-8, with the line that says so in
// `note`. Big5, and a converter that failed for want of memory, are kept,
// so that the run reports the failure instead of writing what the console
// cannot read.
TextEncoding UsableEncoding(const TextEncoding& wanted, std::optional<Diagnostic>& note);
