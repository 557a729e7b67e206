/*
 * Builds the texts that output is compared with, partly from files kept with the transcripts. Help
 * texts are read anew at each call, while the Big5 table is read once and then shared.
 * AsWrittenToAPipe and InBig5 both go through LinesOf line by line, one replacing marks and the
 * other looking up bytes.
 */
#include "ExpectedText.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "support/MemoryConsole.h"
#include "support/TranscriptFiles.h"

namespace {

// The commandline directory is looked for beside the transcript directory, so the two have to move
// together.
std::string CommandLineFile(const char* name) {
  return ReadWholeFile(TranscriptDirectory().parent_path() / "commandline" / name);
}

// The last line of --help says where the rules are: on Windows the page
// in the zip.
std::string WithRulesLine(std::string help, const char* windowsLine) {
  if (RulesBesideTheProgram) {
    // The search starts before the final LF, so it finds the one that ends the line above: in
    // "a\nb\n" it starts at 2, finds 1 and leaves "a\n". With a single line nothing is found, npos
    // + 1 is 0 and the whole text goes.
    help.erase(help.rfind('\n', help.size() - 2) + 1);
    help += CommandLineFile(windowsLine);
  }
  return help;
}

}  // namespace

std::string HelpText() { return WithRulesLine(CommandLineFile("help.txt"), "help-rules-windows.txt"); }

std::string WindowsRulesLine() { return CommandLineFile("help-rules-windows.txt"); }

std::string EnglishHelpText() { return WithRulesLine(CommandLineFile("help.en.txt"), "help-rules-windows.en.txt"); }

// An LF that already follows a CR gets another one.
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
    // The marks hold their LF, so only a whole ended line matches; for a clear, the form feed
    // replaces the LF too.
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

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::map<std::string, std::string> ReadBig5Lines() {
  const std::filesystem::path path = TranscriptDirectory() / "lines.big5";
  std::map<std::string, std::string> table;
  for (std::string line : LinesOf(ReadWholeFile(path))) {
    if (line.back() == '\n') {
      line.pop_back();
    }
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      throw std::runtime_error(path.string() + ": no tab in: " + line);
    }
    std::string bytes;
    std::istringstream hex(line.substr(0, tab));
    for (unsigned int byte = 0; hex >> std::hex >> byte;) {
      bytes += static_cast<char>(byte);
    }
    // Reading stops either at the end, which sets eof, or at a character that is not hex, which
    // does not.
    if (!hex.eof()) {
      throw std::runtime_error(path.string() + ": not hex: " + line);
    }
    if (!table.emplace(line.substr(tab + 1), bytes).second) {
      throw std::runtime_error(path.string() + ": a text twice: " + line);
    }
  }
  return table;
}

}  // namespace

const std::map<std::string, std::string>& Big5Lines() {
  // Built at the first call; if reading throws, the next call tries again.
  static const std::map<std::string, std::string> table = ReadBig5Lines();
  return table;
}

std::string InBig5(const std::string& utf8) {
  std::string bytes;
  for (const std::string& line : LinesOf(utf8)) {
    const bool ended = line.back() == '\n';
    const std::string_view text(line.data(), line.size() - (ended ? 1 : 0));
    // An ASCII head, then a line of the table; or ASCII alone.
    for (std::size_t head = 0;; ++head) {
      const std::string rest(text.substr(head));
      // The head has only passed ASCII by now, so an ASCII rest means that the whole line is
      // ASCII.
      if (IsAscii(rest)) {
        bytes += text;
        break;
      }
      // Longest rest first: "ab中" is tried whole, then as "b中", then as "中", so an entry with
      // ASCII of its own at the start is found before its tail.
      const auto found = Big5Lines().find(rest);
      if (found != Big5Lines().end()) {
        bytes += text.substr(0, head);
        bytes += found->second;
        break;
      }
      // The head may not take in a byte of a UTF-8 character. This also ends the loop, as a rest
      // that is not ASCII still has such a byte ahead.
      if (static_cast<unsigned char>(text[head]) >= 0x80) {
        throw std::invalid_argument("no Big5 bytes for this line in lines.big5: " + std::string(text));
      }
    }
    if (ended) {
      bytes += '\n';
    }
  }
  return bytes;
}
