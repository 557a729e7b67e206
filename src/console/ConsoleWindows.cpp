// The console on Windows: the command interpreter pauses and clears, a
// console is written in UTF-16 and redirected output in the console's
// output code page, and the C runtime's text mode gives the line ends
// (CR LF out, CR LF or LF in).
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "ConsoleBackend.h"
#include "TextCodeset.h"

namespace {

constexpr UINT Big5CodePage = 950;

// A standard stream (STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE) is a console.
bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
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

// The code page of each encoding name; any other code page is "CP" and its
// number.
constexpr std::array<std::pair<std::string_view, UINT>, 4> NamedCodePages = {{
    {"UTF-8", CP_UTF8},
    {"BIG5", Big5CodePage},
    {"GBK", 936},
    {"GB18030", 54936},
}};

UINT CodePageOf(const TextEncoding& encoding) {
  for (const auto& [name, codePage] : NamedCodePages) {
    if (encoding.Name == name) {
      return codePage;
    }
  }
  const std::string_view name = encoding.Name;
  UINT codePage = 0;
  if (name.substr(0, 2) != "CP" ||
      std::from_chars(name.data() + 2, name.data() + name.size(), codePage).ptr != name.data() + name.size()) {
    return 0;
  }
  return codePage;
}

TextEncoding EncodingOf(UINT codePage) {
  for (const auto& [name, page] : NamedCodePages) {
    if (page == codePage) {
      return {std::string(name)};
    }
  }
  return {"CP" + std::to_string(codePage)};
}

std::optional<std::wstring> Utf16(std::string_view text) {
  if (text.empty()) {
    return std::wstring();
  }
  if (text.size() > INT_MAX) {
    return std::nullopt;
  }
  const int inputSize = static_cast<int>(text.size());
  const int wideSize = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), inputSize, nullptr, 0);
  if (wideSize <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), inputSize, wide.data(), wideSize);
  return wide;
}

std::optional<std::string> ConvertTo(UINT codePage, std::string_view text) {
  const std::optional<std::wstring> wide = Utf16(text);
  if (!wide) {
    return std::nullopt;
  }
  if (wide->empty()) {
    return std::string();
  }
  const int wideSize = static_cast<int>(wide->size());
  // No best-fit guesses and no default character: a text without an exact
  // form is refused, not written wrong. UTF-8 and GB18030 encode every
  // character and take neither flag.
  const bool complete = codePage == CP_UTF8 || codePage == 54936;
  const DWORD flags = complete ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = complete ? nullptr : &usedDefault;
  const int size = WideCharToMultiByte(codePage, flags, wide->data(), wideSize, nullptr, 0, nullptr, usedDefaultOut);
  if (size <= 0 || usedDefault != FALSE) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, wide->data(), wideSize, bytes.data(), size, nullptr, usedDefaultOut);
  if (usedDefault != FALSE) {
    return std::nullopt;
  }
  return bytes;
}

// A console shows UTF-16 text as it is, whatever its code page. The lines
// end as the C runtime's text mode would end them, in CR LF.
bool WriteToConsoleOf(DWORD stream, std::string_view bytes) {
  std::string crlf;
  for (const char c : bytes) {
    if (c == '\n') {
      crlf += '\r';
    }
    crlf += c;
  }
  const std::optional<std::wstring> wide = Utf16(crlf);
  if (!wide) {
    return false;
  }
  const HANDLE output = GetStdHandle(stream);
  std::wstring_view left = *wide;
  while (!left.empty()) {
    DWORD written = 0;
    const DWORD size = left.size() < 8192 ? static_cast<DWORD>(left.size()) : 8192;
    if (WriteConsoleW(output, left.data(), size, &written, nullptr) == 0 || written == 0) {
      // The console's error has no errno of its own; the line still says
      // that the output failed.
      errno = EIO;
      return false;
    }
    left.remove_prefix(written);
  }
  return true;
}

bool WriteToConsole(std::string_view bytes) { return WriteToConsoleOf(STD_OUTPUT_HANDLE, bytes); }

// Output sent to a file or a pipe is read in the console's code page when
// it can show every text, and in Big5 otherwise, or with no console at all.
TextEncoding RedirectedEncoding() {
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) {
    return TextEncoding::Big5;
  }
  TextEncoding encoding = EncodingOf(codePage);
  if (encoding == TextEncoding::Utf8 || GameTextsIn(encoding).Outcome == ConversionOutcome::Done) {
    return encoding;
  }
  return TextEncoding::Big5;
}

}  // namespace

TextConverter OpenConverter(const TextEncoding& encoding, Conversion& failure) {
  const UINT codePage = CodePageOf(encoding);
  if (codePage == 0 || IsValidCodePage(codePage) == 0) {
    failure.Outcome = ConversionOutcome::UnknownEncoding;
    failure.Reason = "the system has no code page for it";
    return {};
  }
  return [codePage](std::string_view text) { return ConvertTo(codePage, text); };
}

ConsoleBinding SystemConsole() {
  const bool inputIsConsole = IsConsole(STD_INPUT_HANDLE);
  const bool outputIsConsole = IsConsole(STD_OUTPUT_HANDLE);
  ConsoleBinding binding;
  binding.ReadInput = ReadStandardInput;
  binding.WriteOutput = outputIsConsole ? WriteToConsole : WriteStandardOutput;
  binding.Pause = [inputIsConsole] { PauseThroughInterpreter(inputIsConsole); };
  binding.Clear = ClearThroughInterpreter;
  binding.InputIsTerminal = inputIsConsole;
  // The interpreter writes the pause's text itself; with no key to read
  // it shows it and goes on.
  binding.ShowPause = [] { PauseThroughInterpreter(false); };
  binding.EchoesInput = inputIsConsole && outputIsConsole;
  // Text mode: CR LF is LF already, and a CR still there is the player's.
  binding.CrLfTranslated = true;
  // The program never sets the code page; it writes what the console reads.
  binding.Encoding = outputIsConsole ? TextEncoding::Utf8 : RedirectedEncoding();
  return binding;
}

Language PlayerLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::Chinese : Language::English;
}

// The arguments as Windows keeps them, in UTF-16, each made UTF-8. An
// unpaired surrogate (a broken argument) becomes U+FFFD, as it shows on the
// console.
// The arguments are UTF-8 (ProgramArguments below): a path goes to the
// system in UTF-16, whatever the ANSI code page could show of it.
std::FILE* OpenFileAsGiven(const std::string& path, const char* mode) {
  const auto wide = [](const std::string& text) {
    std::wstring result;
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size > 0) {
      result.resize(static_cast<std::size_t>(size));
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), result.data(),
                          size);
    }
    return result;
  };
  const std::wstring widePath = wide(path);
  if (widePath.empty()) {
    // Not UTF-8 (an argument of the ANSI code page): as the bytes are.
    return std::fopen(path.c_str(), mode);
  }
  return _wfopen(widePath.c_str(), wide(mode).c_str());
}

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
  int count = 0;
  LPWSTR* const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {argv + 1, argv + argc};
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    std::string argument;
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    if (size > 1) {
      argument.resize(static_cast<std::size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);
      argument.pop_back();  // the terminating NUL
    }
    arguments.push_back(std::move(argument));
  }
  LocalFree(wide);
  return arguments;
}

namespace {

// A detail of a line (an argument as typed) in a code page: a character it
// has no form for is shown as "?", so the rest of the line still reads.
std::string DetailIn(UINT codePage, const std::string& detail) {
  if (std::optional<std::string> exact = ConvertTo(codePage, detail)) {
    return *exact;
  }
  const std::optional<std::wstring> wide = Utf16(detail);
  if (!wide || wide->size() > INT_MAX) {
    return detail;
  }
  const int wideSize = static_cast<int>(wide->size());
  // No best-fit guesses (é as e): what has no form shows that it has none.
  const bool complete = codePage == CP_UTF8 || codePage == 54936;
  const DWORD flags = complete ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = complete ? nullptr : "?";
  const int size = WideCharToMultiByte(codePage, flags, wide->data(), wideSize, nullptr, 0, fallback, nullptr);
  if (size <= 0) {
    return detail;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, wide->data(), wideSize, bytes.data(), size, fallback, nullptr);
  return bytes;
}

}  // namespace

// A console is written in UTF-16, as the game's output is; a file or a pipe
// gets the line in the encoding redirected output is written in, its
// details (the arguments, in UTF-8) converted too.
void WriteDiagnostic(const Diagnostic& diagnostic) {
  const Language language = PlayerLanguage();
  if (IsConsole(STD_ERROR_HANDLE) &&
      WriteToConsoleOf(STD_ERROR_HANDLE, RenderedDiagnostic(diagnostic, language, TextEncoding::Utf8))) {
    return;
  }
  const TextEncoding encoding = RedirectedEncoding();
  Diagnostic converted = diagnostic;
  if (encoding != TextEncoding::Utf8) {
    const UINT codePage = CodePageOf(encoding);
    for (std::string& detail : converted.Details) {
      detail = DetailIn(codePage, detail);
    }
  }
  const std::string line = RenderedDiagnostic(converted, language, encoding);
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}
