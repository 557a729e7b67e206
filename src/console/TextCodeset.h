// The game's texts and the codesets they are written in: which codeset a
// locale asks for, whether the platform can write every text in it, and
// the converter that writes them.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Console.h"
#include "Diagnostics.h"

// A codeset name reduced to what tells codesets apart: lower case, without
// '-' and '_', so that "Big5-HKSCS", "BIG5HKSCS" and "big5_hkscs" are one.
std::string FoldedCodeset(std::string_view name);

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
// Empty when it cannot be opened; `failure` then says why. Each platform
// has its own (IconvConverter.cpp on POSIX).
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
