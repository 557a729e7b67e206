// The program's own diagnostics on standard error (usage errors, stream
// and converter errors, the codeset notes): in Traditional Chinese when the
// player's language is Chinese, in English otherwise, and in the encoding
// the console is read in.
#pragma once

#include <string>
#include <vector>

#include "Console.h"

enum class Language { English, Chinese };

enum class Message {
  UnrecognizedOption,     // the argument, quoted
  OptionTakesNoArgument,  // the option's name
  OptionNeedsArgument,    // the option's name
  InvalidSeed,            // the value, quoted
  ExtraOperand,           // the argument, quoted
  TryHelp,
  CannotRead,   // with the error, when there is one
  CannotWrite,  // with the error, when there is one
  InputIsUtf16,
  CannotWriteEncoding,  // the encoding, and why
  NoConverterWritingUtf8,
  CodesetLacksTextsWritingUtf8,
  CodesetChangesAsciiWritingUtf8,  // each: the codeset
  SaveUnreadable,                  // the file, with the error
  SaveUnwritable,                  // the file, with the error
  NotASave,                        // the file
  SaveOfOtherVersion,              // the file, the version it is of
  SaveBadEntry,                    // the file, the line's number
  SaveDoesNotFit,                  // the file, the line's number
  SeedWithUnfinishedSave,          // the file
  TranscriptUnwritable,            // the file, with the error
};

struct Diagnostic {
  Message Id;
  // Put in the message as they are: arguments, names.
  std::vector<std::string> Details = {};
  // The errno value that says why, or 0.
  int Error = 0;
};

// The player's language, from the platform: on POSIX the locale's
// variables, on Windows the user's UI language, in a web page Chinese.
Language PlayerLanguage();

// The first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not
// empty decides: Chinese when it starts with "zh". Null stands for unset.
Language LanguageForLocale(const char* language, const char* lcAll, const char* lcMessages, const char* lang);

// The whole line, its end included, in `language` and `encoding`. A
// message that the encoding cannot be had for (no converter) is written in
// English, whose letters every console shows.
std::string RenderedDiagnostic(const Diagnostic& diagnostic, Language language, const TextEncoding& encoding);

// Writes the line on standard error in the player's language, as the
// console reads it.
void WriteDiagnostic(const Diagnostic& diagnostic);
