// The console: every byte the game reads or writes goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "SaveFile.h"

// An output encoding, by the codeset name the platform's converter knows
// it by ("UTF-8", "BIG5", "GB18030", ...). Utf8 is the default and what
// the game falls back on; Big5 is written for the whole Big5 family, and on
// Windows for redirected output the console's code page cannot show.
struct TextEncoding {
  std::string Name;
  static const TextEncoding Utf8;
  static const TextEncoding Big5;
  friend bool operator==(const TextEncoding&, const TextEncoding&) = default;
};
inline const TextEncoding TextEncoding::Utf8{"UTF-8"};
inline const TextEncoding TextEncoding::Big5{"BIG5"};

// Where the console's bytes come from and go to, and how it pauses and
// clears. The system console is one binding; tests bind memory buffers.
struct ConsoleBinding {
  // Fills up to `size` bytes; 0 means end of input. A read error ends the
  // run through EndOnStreamError.
  std::function<std::size_t(char* buffer, std::size_t size)> ReadInput;
  // Writes every byte or returns false, with errno saying why, when the
  // output can no longer be written.
  std::function<bool(std::string_view bytes)> WriteOutput;
  // Waits for a key (or stands for it); may write through the console.
  std::function<void()> Pause;
  // Empties the window (or stands for it); may write through the console.
  std::function<void()> Clear;
  TextEncoding Encoding = TextEncoding::Utf8;
  // Sends what it still holds and gives the terminal back as the game found
  // it, when the run ends, however it ends, before an error is reported;
  // once more after a stream error of its own. May be empty.
  std::function<void()> Finish;
  // The reads already made each CR LF into LF (the Windows C runtime's text
  // mode), so a CR left before an LF belongs to the line.
  bool CrLfTranslated = false;
  // The input is the player's (a terminal or a console), never a saved
  // script: it cannot begin with a byte order mark, and a pause waits for a
  // key from it.
  bool InputIsTerminal = false;
  // Shows what a pause shows and reads no key, where the pause's text is
  // not written through the console (the Windows interpreter's): a game
  // taken up shows its pauses since the last clear with it. Empty: the
  // console writes that text itself.
  std::function<void()> ShowPause;
  // The lines the player types show in the output (a terminal's echo): a
  // game taken up shows them again.
  bool EchoesInput = false;
};

// A game kept as it is played (--save, --transcript; doc/save-format.md).
// The run owns the files and closes them.
struct GameKeeping {
  // Each entry is appended here as it is read, and flushed.
  std::FILE* Save = nullptr;
  std::string SaveName;  // as a message shows it
  // Taken up from the entries in Replay: played again without drawing.
  // Otherwise the file is emptied and gets a new head with Seed.
  bool Resume = false;
  std::uint32_t Seed = 0;
  std::vector<SaveEntry> Replay;
  // Where the file's whole entries end: a cut entry after them goes.
  std::size_t SaveCompleteBytes = 0;
  // The game's text, in UTF-8, appended as it goes.
  std::FILE* Transcript = nullptr;
  std::string TranscriptName;
};

// The next RunOnConsole keeps its game so; a run keeps nothing otherwise.
void KeepTheNextGame(GameKeeping keeping);

// std::fopen of a path exactly as the player gave it.
std::FILE* OpenFileAsGiven(const std::string& path, const char* mode);

// The console of the running process: standard input and output.
ConsoleBinding SystemConsole();

// Windows has no man: there the whole rules are a page beside the program,
// in its zip, and --help says so.
#if defined(_WIN32)
inline constexpr bool RulesBesideTheProgram = true;
#else
inline constexpr bool RulesBesideTheProgram = false;
#endif

// The program's arguments, its name left out, in the encoding the game
// keeps its own texts in. Windows hands them over in UTF-16, from which they
// are made UTF-8 (main's argv would have them in the ANSI code page, which
// cannot hold most of them); elsewhere they are the bytes given, in the
// locale's encoding, which is the console's.
#if defined(_WIN32)
std::vector<std::string> ProgramArguments(int argc, char* argv[]);
#else
inline std::vector<std::string> ProgramArguments(int argc, char* argv[]) { return {argv + 1, argv + argc}; }
#endif

// Runs `game` on `binding` and returns the exit status: 0 when the game
// returns or the input ends, 1 when the input cannot be read, the output
// cannot be written or the texts cannot be converted to the binding's
// encoding (then nothing is written), with one line on standard error
// saying why.
int RunOnConsole(const ConsoleBinding& binding, const std::function<void()>& game);

// Message texts are UTF-8 in the source and written in the console's
// encoding; integers are written in plain decimal.
void WriteText(std::string_view text);
void WriteText(const char* text);
void WriteText(const std::string& text);
void WriteText(std::int16_t number);
void WriteText(std::int32_t number);
void WriteText(std::int64_t number);
void EndLine();

template <typename... Pieces>
void WriteLine(const Pieces&... pieces) {
  (WriteText(pieces), ...);
  EndLine();
}

std::string ReadLine();
char ReadAnswerChar();
void DiscardPendingInput();
void PauseConsole();
void ClearConsole();
