// The console in a web page. The page edits each line in its own input and
// hands the game whole lines; the game awaits them, and the key of a pause,
// through Asyncify, so it runs exactly as it does in a terminal.
//
// The page puts its side on the module as `Module.terminal`:
//   read(max, kind) a promise of at most `max` bytes of finished lines
//                   (none: the input has ended); `kind` says what the game
//                   reads: "line" (a command) or "answer" (the ferry's
//                   question, answered by its first character);
//   waitForKey()    a promise of true once a key is pressed (false: the
//                   input has ended); the key is not shown and not read;
//   write(bytes)    shows UTF-8 bytes;
//   clear()         empties the screen;
//   touchScreen     true on a touch screen, where a pause asks for a tap.
#include <emscripten.h>

#include <cstdio>

#include "ConsoleBackend.h"
#include "TextCodeset.h"

namespace {

// clang-format off
EM_ASYNC_JS(int, ReadFromTerminal, (char* buffer, int size, bool answer), {
  const bytes = (await Module["terminal"].read(size, answer ? "answer" : "line")).subarray(0, size);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

EM_ASYNC_JS(int, WaitForTerminalKey, (), {
  return (await Module["terminal"].waitForKey()) ? 1 : 0;
});

EM_JS(void, WriteToTerminal, (const char* bytes, int size), {
  Module["terminal"].write(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, ClearTerminal, (), {
  Module["terminal"].clear();
});

EM_JS(bool, TerminalIsTouchScreen, (), {
  return Module["terminal"].touchScreen === true;
});
// clang-format on

std::size_t ReadTerminalInput(char* buffer, std::size_t size) {
  const int count = ReadFromTerminal(buffer, static_cast<int>(size), ReadingTheAnswer());
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool WriteTerminalOutput(std::string_view bytes) {
  WriteToTerminal(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

}  // namespace

// The page has no converter to lean on, and a browser shows UTF-8, which
// needs none.
TextConverter OpenConverter(const TextEncoding& /*encoding*/, Conversion& failure) {
  failure.Outcome = ConversionOutcome::UnknownEncoding;
  failure.Reason = "a web page has no converter";
  return {};
}

// The page is written for Chinese readers, whatever the browser's language.
Language PlayerLanguage() { return Language::Chinese; }

// The page keeps its games itself; a path is only ever Emscripten's own.
std::FILE* OpenFileAsGiven(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

ConsoleBinding SystemConsole() {
  ConsoleBinding binding;
  binding.ReadInput = ReadTerminalInput;
  binding.WriteOutput = WriteTerminalOutput;
  binding.Pause = [] {
    // A phone has no keys to press: the page takes a tap on its screen.
    PauseForKey([] { return WaitForTerminalKey() != 0; }, TerminalIsTouchScreen() ? "請點一下畫面繼續……" : nullptr);
  };
  binding.Clear = ClearTerminal;
  binding.Encoding = TextEncoding::Utf8;
  // Lines typed in the page, never a saved file.
  binding.InputIsTerminal = true;
  return binding;
}
