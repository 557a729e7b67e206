// The save file: a game as the seed it was played with and what each read
// of it took, one entry a line of UTF-8 text (doc/save-format.md). The
// same text on every console: a terminal, Windows and the web page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class SaveEntryKind {
  Line,    // a line read as a command
  Answer,  // a line the ferry's answers were read from
  Key,     // a pause, released by a key (its bytes, when the console has them)
  NoKey,   // a pause that read nothing: the input was a script
};

struct SaveEntry {
  SaveEntryKind Kind;
  std::string Bytes;  // the line or the key, exactly as read
  friend bool operator==(const SaveEntry&, const SaveEntry&) = default;
};

inline constexpr int SaveFormatVersion = 1;

// The head of a new save: the format, its version and the seed.
std::string SaveHead(std::uint32_t seed);
// One entry as its line of the file, with its LF.
std::string SaveEntryLine(const SaveEntry& entry);
// The line that marks a game that ended at the ferry, with its LF.
std::string SaveEndLine();

// Bytes as an entry holds them: printable UTF-8 as it is, a backslash
// doubled, and every other byte (a control, a byte that is not UTF-8, a
// blank at the end) as \xHH.
std::string EscapeSaveBytes(std::string_view bytes);

// The length of the UTF-8 sequence at `at` when it is one whole character
// that shows (U+00A0 and up), else 0.
std::size_t ShownUtf8CharacterAt(std::string_view bytes, std::size_t at);

enum class SaveProblem {
  None,
  NotASave,      // no head of this format
  OtherVersion,  // the head of another version
  BadEntry,      // a line that is no entry
  DoesNotFit,    // an end where the game cannot have ended, or an entry after it
};

struct ParsedSave {
  SaveProblem Problem = SaveProblem::None;
  // For OtherVersion the version found; for BadEntry and DoesNotFit the
  // line's number.
  std::size_t Where = 0;
  std::uint32_t Seed = 0;
  std::vector<SaveEntry> Entries;
  bool Ended = false;
  // The head and the seed were read: a game, ended or not.
  bool HasHead = false;
  // Where the complete lines end: a last line without its LF is an entry
  // cut short (the process ended while writing it) and is left out.
  std::size_t CompleteBytes = 0;
};

// The text of a save file. An empty one holds no game: no problem, and
// HasHead false.
ParsedSave ParseSave(std::string_view text);
