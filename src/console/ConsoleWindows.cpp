// The console on Windows: the command interpreter pauses and clears, the
// console's output code page picks the encoding, and the C runtime's text
// mode gives the line ends (CR LF out, CR LF or LF in).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "ConsoleBackend.h"

namespace {

constexpr UINT Big5CodePage = 950;

bool InputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// The interpreter's pause takes one byte from its standard input. From a
// console that is the key press it waits for. From a pipe or a file it
// would be a byte of the script, and which one would depend on how far the
// game has read ahead (it reads in large pieces); so there the interpreter
// gets an empty input instead, reads nothing, and the script reaches the
// game whole, as it does on POSIX.
void PauseThroughInterpreter(bool inputIsConsole) {
  if (inputIsConsole) {
    std::system("pause");
    return;
  }
  // _dup2 on descriptor 0 also sets the process's standard input handle,
  // which is what the interpreter inherits.
  const int script = _dup(0);
  const int empty = _open("NUL", _O_RDONLY);
  if (script < 0 || empty < 0 || _dup2(empty, 0) != 0) {
    // Unreachable in practice; a pause that might read a byte is still a pause.
    if (empty >= 0) {
      _close(empty);
    }
    if (script >= 0) {
      _close(script);
    }
    std::system("pause");
    return;
  }
  _close(empty);
  std::system("pause");
  _dup2(script, 0);
  _close(script);
}

void ClearThroughInterpreter() { std::system("cls"); }

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  // _read returns what one read of the pipe or the console line gives, so a
  // driver that waits for each prompt is answered at once.
  const int count = _read(0, buffer, static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX));
  if (count < 0) {
    EndOnStreamError("read standard input", errno);
  }
  return static_cast<std::size_t>(count);
}

bool WriteStandardOutput(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

}  // namespace

std::optional<std::string> ConvertFromUtf8(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::Utf8 || text.empty()) {
    return std::string(text);
  }
  if (text.size() > INT_MAX / 2) {
    return std::nullopt;
  }
  const int inputSize = static_cast<int>(text.size());
  const int wideSize = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), inputSize, nullptr, 0);
  if (wideSize <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), inputSize, wide.data(), wideSize);
  // No best-fit guesses and no default character: a text without an exact
  // Big5 form is refused, not written wrong.
  BOOL usedDefault = FALSE;
  const int size =
      WideCharToMultiByte(Big5CodePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, nullptr, 0, nullptr, &usedDefault);
  if (size <= 0 || usedDefault) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(Big5CodePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, bytes.data(), size, nullptr,
                      &usedDefault);
  if (usedDefault) {
    return std::nullopt;
  }
  return bytes;
}

ConsoleBinding SystemConsole() {
  const bool inputIsConsole = InputIsConsole();
  ConsoleBinding binding;
  binding.ReadInput = ReadStandardInput;
  binding.WriteOutput = WriteStandardOutput;
  binding.Pause = [inputIsConsole] { PauseThroughInterpreter(inputIsConsole); };
  binding.Clear = ClearThroughInterpreter;
  // Text mode: CR LF is LF already, and a CR still there is the player's.
  binding.CrLfTranslated = true;
  // The program never sets the code page; it writes what the console reads.
  binding.Encoding = GetConsoleOutputCP() == CP_UTF8 ? TextEncoding::Utf8 : TextEncoding::Big5;
  return binding;
}
