// The console: every byte the game reads or writes goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// An output encoding, by the codeset name the platform's converter knows
// it by ("UTF-8", "BIG5", "GB18030", ...). Utf8 and Big5 are the two the
// game has always written.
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
  // Fills up to `size` bytes; 0 means end of input.
  std::function<std::size_t(char* buffer, std::size_t size)> ReadInput;
  // Writes every byte or returns false when the output is gone.
  std::function<bool(std::string_view bytes)> WriteOutput;
  // Waits for a key (or stands for it); may write through the console.
  std::function<void()> Pause;
  // Empties the window (or stands for it); may write through the console.
  std::function<void()> Clear;
  TextEncoding Encoding = TextEncoding::Utf8;
};

// The console of the running process: standard input and output.
ConsoleBinding SystemConsole();

// Runs `game` on `binding` and returns the exit status: 0 when the game
// returns or the input ends, 1 when the output can no longer be written or
// the texts cannot be converted to the binding's encoding (then nothing is
// written and standard error says why).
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
