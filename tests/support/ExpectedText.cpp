#include "ExpectedText.h"

#include <stdexcept>

#include "console/ConsoleBackend.h"
#include "support/MemoryConsole.h"
#include "support/TranscriptFiles.h"

std::string HelpText() { return ReadWholeFile(TranscriptDirectory().parent_path() / "commandline" / "help.txt"); }

std::string WithCrLf(const std::string& text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') {
      crlf += '\r';
    }
    crlf += c;
  }
  return crlf;
}

std::string AsWrittenToAPipe(const std::string& expected) {
  std::string bytes;
  for (const std::string& line : LinesOf(expected)) {
    if (line == PauseMark) {
      bytes += KeyRequest;
    } else if (line == ClearMark) {
      bytes += "\f";
    } else {
      bytes += line;
    }
  }
  return bytes;
}

std::string InBig5(const std::string& utf8) {
  std::string bytes;
  for (const std::string& line : LinesOf(utf8)) {
    const auto converted = ConvertFromUtf8(line, TextEncoding::Big5);
    if (!converted) {
      throw std::invalid_argument("no Big5 form for: " + line);
    }
    bytes += *converted;
  }
  return bytes;
}
