// Random keys typed into the real game on pseudo-terminals of the test's
// own, the bytes it writes drawn on a model of a terminal's screen: at each
// Enter the line the screen shows, read back from its visible form, must be
// exactly the line the game reads. The model takes a character's width
// from the C library's wcwidth (as tmux does), not from the editor's own
// tables, and refuses what a terminal would not draw as the game means it.
//
// Bounded for CI by a fixed seed and a few hundred lines; HACKING.md gives
// a longer run (NINEROOMS_EDITOR_FUZZ_LINES, NINEROOMS_EDITOR_FUZZ_SEED).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// `text` through the C library's converter; nothing when it has no form.
std::optional<std::string> Convert(std::string_view text, const char* from, const char* to) {
  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    return std::nullopt;
  }
  std::string input(text);
  std::string output(text.size() * 4 + 8, '\0');
  char* in = input.data();
  char* out = output.data();
  std::size_t inLeft = input.size();
  std::size_t outLeft = output.size();
  const bool done = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  iconv_close(converter);
  if (!done) {
    return std::nullopt;
  }
  output.resize(output.size() - outLeft);
  return output;
}

// The cells of a terminal's screen, rows kept as they scroll away, as far
// as the game's bytes move about it with the strings of `screen` and
// `xterm`.
class ScreenModel {
 public:
  // A terminal in UTF-8, or with `big5` one that shows Big5.
  ScreenModel(int columns, int rows, locale_t utf8, bool big5)
      : columns_(columns), rows_(rows), utf8_(utf8), big5_(big5) {}

  // Feeds bytes; false (with the reason in Fault) at one that a terminal
  // would not draw as the game means it.
  bool Feed(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t pos = 0;
    while (pos < pending_.size() && Fault.empty()) {
      const std::size_t used = Step(std::string_view(pending_).substr(pos));
      if (used == 0) {
        break;
      }
      pos += used;
    }
    pending_.erase(0, pos);
    return Fault.empty();
  }

  [[nodiscard]] int CursorRow() const { return row_; }
  [[nodiscard]] int CursorColumn() const { return column_; }

  // What rows [first, last) show, row after row: each written cell, a wide
  // character once; the cells never written (the last column a wide
  // character did not fit in) are no part of it.
  [[nodiscard]] std::string Text(int first, int last) const {
    std::string text;
    for (int row = first; row < last && row < static_cast<int>(cells_.size()); ++row) {
      for (const Cell& cell : cells_[static_cast<std::size_t>(row)]) {
        if (cell.Written && !cell.WideTail) {
          text += cell.Text;
        }
      }
    }
    return text;
  }

  std::string Fault;

 private:
  struct Cell {
    std::string Text;
    bool Written = false;
    bool WideTail = false;  // the right half of a wide character
  };

  std::vector<Cell>& Row(int row) {
    while (static_cast<int>(cells_.size()) <= row) {
      cells_.emplace_back(static_cast<std::size_t>(columns_));
    }
    return cells_[static_cast<std::size_t>(row)];
  }

  void Erase(int row, int fromColumn) {
    auto& cells = Row(row);
    for (auto c = static_cast<std::size_t>(fromColumn); c < cells.size(); ++c) {
      cells[c] = Cell{};
    }
  }

  void LineFeed() {
    ++row_;
    if (row_ >= top_ + rows_) {
      ++top_;
    }
    waiting_ = false;
  }

  // One control, escape sequence or character; 0 when it has not all come.
  std::size_t Step(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead == '\r') {
      column_ = 0;
      waiting_ = false;
      return 1;
    }
    if (lead == '\n') {
      LineFeed();
      return 1;
    }
    if (lead == 0x1B) {
      return Escape(bytes);
    }
    if (lead < 0x20 || lead == 0x7F) {
      Fault = "a control byte written: " + std::to_string(lead);
      return 0;
    }
    std::size_t length = 1;
    if (big5_) {
      length = lead >= 0x81 && lead <= 0xFE ? 2 : 1;
    } else if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    if (bytes.size() < length) {
      return 0;
    }
    Put(bytes.substr(0, length));
    return length;
  }

  std::size_t Escape(std::string_view bytes) {
    if (bytes.size() < 2) {
      return 0;
    }
    if (bytes[1] == 'M') {  // cuu1 of `screen`
      row_ = std::max(top_, row_ - 1);
      waiting_ = false;
      return 2;
    }
    if (bytes[1] != '[') {
      Fault = "an escape sequence the game should not write: ESC " + std::string(1, bytes[1]);
      return 0;
    }
    std::size_t end = 2;
    while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x40 || bytes[end] > 0x7E)) {
      ++end;
    }
    if (end == bytes.size()) {
      return 0;
    }
    const std::string parameters(bytes.substr(2, end - 2));
    const int first =
        parameters.empty() || parameters[0] == '?' ? 0 : static_cast<int>(std::strtol(parameters.c_str(), nullptr, 10));
    switch (bytes[end]) {
      case 'A':
        row_ = std::max(top_, row_ - std::max(first, 1));
        waiting_ = false;
        break;
      case 'H': {
        const std::size_t semicolon = parameters.find(';');
        row_ = top_ + std::max(first, 1) - 1;
        column_ = semicolon == std::string::npos
                      ? 0
                      : std::max(static_cast<int>(std::strtol(parameters.c_str() + semicolon + 1, nullptr, 10)), 1) - 1;
        waiting_ = false;
        break;
      }
      case 'J':
        Erase(row_, column_);
        for (int row = first == 2 ? top_ : row_ + 1; row < top_ + rows_; ++row) {
          if (row != row_ || first == 2) {
            Erase(row, 0);
          }
        }
        break;
      case 'K':
        Erase(row_, column_);
        break;
      case 'h':  // the alternate screen, and xterm's window title stack
      case 'l':
      case 't':
        break;
      default:
        Fault = "an escape sequence the game should not write: CSI " + parameters + bytes[end];
        return 0;
    }
    return end + 1;
  }

  void Put(std::string_view character) {
    const std::optional<std::string> utf8 = big5_ ? Convert(character, "BIG5", "UTF-8") : std::string(character);
    if (!utf8) {
      Fault = "bytes that are no Big5 character written";
      return;
    }
    wchar_t wide = 0;
    mbstate_t state{};
    const locale_t before = uselocale(utf8_);
    const std::size_t converted = mbrtowc(&wide, utf8->data(), utf8->size(), &state);
    const int width = converted == utf8->size() ? wcwidth(wide) : -2;
    uselocale(before);
    if (width == -2) {
      Fault = "ill-formed UTF-8 written";
      return;
    }
    if (width < 0) {
      Fault = "a character the terminal cannot draw written: U+" + std::to_string(static_cast<long>(wide));
      return;
    }
    // What the player sees is what is kept: a blank of another kind is a
    // blank, and a character that draws nothing is nothing.
    const std::u32string_view Blanks =
        U"\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009"
        U"\u200a\u202f\u205f\u3000";
    const std::u32string_view Nothing = U"\u200b\u200c\u200d\u200e\u200f\u2060\u2061\u2062\u2063\u2064\ufeff";
    const auto code = static_cast<char32_t>(wide);
    if (Nothing.find(code) != std::u32string_view::npos) {
      character = "";
    } else if (Blanks.find(code) != std::u32string_view::npos) {
      character = width == 2 ? "  " : " ";
    }
    if (width == 0) {
      // On the character before the cursor.
      if (column_ == 0 && !waiting_) {
        Fault = "a mark written with no character before it";
        return;
      }
      auto& cells = Row(row_);
      auto at = static_cast<std::size_t>(waiting_ ? column_ : column_ - 1);
      if (cells[at].WideTail && at > 0) {
        --at;
      }
      cells[at].Text += character;
      return;
    }
    if (waiting_ || column_ + width > columns_) {
      LineFeed();
      column_ = 0;
    }
    auto& cells = Row(row_);
    const auto at = static_cast<std::size_t>(column_);
    // A wide character half overwritten is gone.
    if (cells[at].WideTail && at > 0) {
      cells[at - 1] = Cell{};
    }
    const std::size_t end = at + static_cast<std::size_t>(width);
    if (end < cells.size() && cells[end].WideTail) {
      cells[end] = Cell{};
    }
    cells[at] = Cell{std::string(character), true, false};
    if (width == 2) {
      cells[at + 1] = Cell{"", true, true};
    }
    column_ += width;
    if (column_ == columns_) {
      column_ = columns_ - 1;
      waiting_ = true;
    }
  }

  int columns_;
  int rows_;
  locale_t utf8_;
  bool big5_;
  std::vector<std::vector<Cell>> cells_;
  std::string pending_;
  int top_ = 0;  // the window's first row
  int row_ = 0;
  int column_ = 0;
  bool waiting_ = false;
};

// The bytes a visible form stands for: ^X, <U+XXXX>, \xHH and the
// characters themselves, in UTF-8 or in Big5.
std::string FromVisibleForm(const std::string& shown, bool big5) {
  std::string bytes;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto lead = static_cast<unsigned char>(shown[i]);
    if (big5 && lead >= 0x81 && lead <= 0xFE && i + 1 < shown.size()) {
      // A character of two bytes, its second one maybe a backslash.
      bytes.append(shown, i, 2);
      ++i;
    } else if (shown[i] == '^' && i + 1 < shown.size()) {
      bytes += shown[i + 1] == '?' ? '\x7f' : static_cast<char>(shown[i + 1] - 0x40);
      ++i;
    } else if (shown.compare(i, 3, "<U+") == 0 && shown.find('>', i) != std::string::npos) {
      const std::size_t end = shown.find('>', i);
      const auto code = static_cast<char32_t>(std::stoul(shown.substr(i + 3, end - i - 3), nullptr, 16));
      if (code < 0x80) {
        bytes += static_cast<char>(code);
      } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | (code >> 6U));
        bytes += static_cast<char>(0x80 | (code & 0x3FU));
      } else if (code < 0x10000) {
        bytes += static_cast<char>(0xE0 | (code >> 12U));
        bytes += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
        bytes += static_cast<char>(0x80 | (code & 0x3FU));
      } else {
        bytes += static_cast<char>(0xF0 | (code >> 18U));
        bytes += static_cast<char>(0x80 | ((code >> 12U) & 0x3FU));
        bytes += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
        bytes += static_cast<char>(0x80 | (code & 0x3FU));
      }
      if (big5) {
        std::string utf8 = bytes.substr(bytes.size() - (code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4));
        bytes.resize(bytes.size() - utf8.size());
        bytes += Convert(utf8, "UTF-8", "BIG5").value_or("?");
      }
      i = end;
    } else if (shown.compare(i, 2, "\\x") == 0 && i + 3 < shown.size()) {
      bytes += static_cast<char>(std::stoul(shown.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      bytes += shown[i];
    }
  }
  return bytes;
}

// The game on a pseudo-terminal, telling the lines it reads.
class ReportingGame {
 public:
  ReportingGame(const std::string& lang, const std::string& term, winsize size, const std::string& linesFile) {
    std::vector<std::string> environment = {"TERM=" + term, "LANG=" + lang, "PATH=/usr/bin:/bin",
                                            "NINEROOMS_LINES=" + linesFile};
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& entry : environment) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string executable = NINEROOMS_LINE_REPORTING_EXECUTABLE;
    std::array<char*, 2> argv = {executable.data(), nullptr};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
      throw std::runtime_error("forkpty failed");
    }
    if (pid_ == 0) {
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~ReportingGame() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(master_);
  }
  ReportingGame(const ReportingGame&) = delete;
  ReportingGame& operator=(const ReportingGame&) = delete;

  void Type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t count = write(master_, keys.data(), keys.size());
      if (count <= 0) {
        throw std::runtime_error("cannot type on the terminal");
      }
      keys.remove_prefix(static_cast<std::size_t>(count));
    }
  }

  // Reads what the game writes until it ends with `end`; false at the
  // deadline or the game's end.
  bool ReadUntil(std::string& bytes, std::string_view end) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::string_view(bytes).ends_with(end)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{master_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      std::array<char, 4096> chunk{};
      const ssize_t count = read(master_, chunk.data(), chunk.size());
      if (count <= 0) {
        return false;
      }
      bytes.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return true;
  }

  // Polls until the game has the terminal in key mode (no echo), as it
  // has from its first read of a line on: keys typed before that are
  // echoed by the terminal itself.
  bool WaitForKeyMode() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      termios settings{};
      if (tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) == 0) {
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
};

// The keys typed in UTF-8, each as the terminal sends it. No letter of a command
// (every line is wrong input, so no move clears the window), no Ctrl-D
// (the end of input), no Tab and no Ctrl-L (they draw beyond the line), and
// no ^, < or \ (the visible forms' own).
const std::vector<std::string> Keys = {
    // Characters, drawn as they are.
    "a", "b", "x", "y", "z", "1", " ", ".", ",", "\xe4\xb8\xad", "\xe6\x96\x87", "\xe3\x80\x82", "\xef\xbc\x8c",
    "\xef\xbc\x81", "\xe3\x80\x8c", "\xef\xbd\xb1", "\xf0\x9f\x9a\x80", "\xf0\x9f\x98\x80", "a\xcc\x81",
    "\xe3\x81\x8b\xe3\x82\x99", "\xe0\xb8\x81\xe0\xb8\xb1", "\xe0\xa4\x95\xe0\xa4\x83", "\xe1\x84\x80\xe1\x85\xa1",
    "\xee\x80\x80", "\xf0\x9f\x87\xa6",
    // Characters that draw nothing or a blank, or cannot be drawn.
    "\xe2\x80\x8b", "\xef\xbb\xbf", "\xe2\x80\xa8", "\xc2\xa0", "\xe3\x80\x80", "\xc2\x85", "\xcc\x81", "\xcd\xb8",
    // Bytes that are no character.
    "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "\xe4x", "\xff",
    // Editing keys.
    "\x1b[D", "\x1b[C", "\x1b[H", "\x1b[F", "\x1bOH", "\x1bOF", "\x7f", "\x08", "\x1b[3~", "\x01", "\x05", "\x02",
    "\x06", "\x15", "\x0b", "\x17", "\x19", "\x1b[A", "\x1b[B", "\x10", "\x0e", "\033b", "\033f", "\033d", "\x1b\x7f",
    "\x1b[1;5D", "\x1b[1;5C", "\x1b[15~", "\x07"};

// In Big5: the same keys where they have a Big5 form, and its own: 功 and
// 擺 (a backslash as second byte), €, the ideographic space, a lone byte,
// pairs that are no character.
const std::vector<std::string> Big5Keys = [] {
  std::vector<std::string> keys;
  for (const std::string& key : Keys) {
    if (const std::optional<std::string> big5 = Convert(key, "UTF-8", "BIG5")) {
      keys.push_back(*big5);
    }
  }
  keys.insert(keys.end(), {"\xa5\x5c", "\xc2\x5c", "\xa3\xe1", "\xa1\x40", "\x80", "\xa3\xfe", "\xfe\xfe"});
  return keys;
}();

struct Window {
  const char* Lang;
  const char* Term;
  unsigned short Columns;
};

std::size_t FromEnvironment(const char* name, std::size_t otherwise) {
  const char* value = std::getenv(name);
  return value == nullptr ? otherwise : std::stoul(value);
}

constexpr std::string_view Prompt = "接下來該做什麼好呢？\r\n";
constexpr std::string_view Answer = "錯誤的輸入！\r\n接下來該做什麼好呢？\r\n";

bool IsBig5(const Window& window) { return std::string_view(window.Lang).ends_with(".Big5"); }

// A text of the game as the window's codeset writes it.
std::string InCodeset(std::string_view text, const Window& window) {
  return IsBig5(window) ? Convert(text, "UTF-8", "BIG5").value() : std::string(text);
}

TEST(ScreenShowsTheLine, AtEveryEnterForRandomKeys) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8 == nullptr) {
    GTEST_SKIP() << "the C library has no C.UTF-8 locale";
  }
  const std::size_t linesPerWindow = FromEnvironment("NINEROOMS_EDITOR_FUZZ_LINES", 60);
  std::mt19937 random(static_cast<std::mt19937::result_type>(FromEnvironment("NINEROOMS_EDITOR_FUZZ_SEED", 20)));
  const Window windows[] = {{"C.UTF-8", "screen", 100},  {"C.UTF-8", "screen", 9},  {"C.UTF-8", "xterm", 13},
                            {"C.UTF-8", "xterm", 5},     {"C.UTF-8", "screen", 24}, {"zh_TW.Big5", "screen", 11},
                            {"zh_TW.Big5", "xterm", 100}};
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ninerooms-editor-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::size_t keysSent = 0;
  std::size_t bytesSent = 0;
  std::size_t linesRead = 0;
  std::size_t divergences = 0;
  for (const Window& window : windows) {
    SCOPED_TRACE(std::string(window.Lang) + ", " + window.Term + " in " + std::to_string(window.Columns) + " columns");
    const bool big5 = IsBig5(window);
    const std::vector<std::string>& keys = big5 ? Big5Keys : Keys;
    const std::string prompt = InCodeset(Prompt, window);
    const std::string answer = InCodeset(Answer, window);
    const std::string linesFile =
        (dir / (std::string(window.Lang) + window.Term + std::to_string(window.Columns))).string();
    std::filesystem::remove(linesFile);
    constexpr unsigned short Rows = 24;
    ReportingGame game(window.Lang, window.Term, {Rows, window.Columns, 0, 0}, linesFile);
    ScreenModel screen(window.Columns, Rows, utf8, big5);
    std::string output;
    ASSERT_TRUE(game.ReadUntil(output, prompt)) << "no first prompt";
    ASSERT_TRUE(screen.Feed(output)) << screen.Fault;
    ASSERT_TRUE(game.WaitForKeyMode());
    std::size_t readSoFar = 0;
    for (std::size_t line = 0; line < linesPerWindow; ++line) {
      ASSERT_EQ(screen.CursorColumn(), 0);
      const int start = screen.CursorRow();
      // The keys, in pieces as reads may split them; now and then a piece
      // ends in a character's first byte that never gets its rest.
      std::string typed;
      const std::size_t count = random() % 24;
      for (std::size_t k = 0; k < count; ++k) {
        typed += keys[random() % keys.size()];
        ++keysSent;
        if (random() % 250 == 0) {
          typed += big5 ? "\xa5" : "\xe4";
          game.Type(typed);
          bytesSent += typed.size();
          typed.clear();
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } else if (random() % 3 == 0) {
          game.Type(typed);
          bytesSent += typed.size();
          typed.clear();
        }
      }
      // Enter, now and then right after an ESC O.
      typed += random() % 8 == 0 ? "\x1bO\r" : "\r";
      ++keysSent;
      game.Type(typed);
      bytesSent += typed.size();
      output.clear();
      ASSERT_TRUE(game.ReadUntil(output, answer)) << "no answer to line " << line;
      // The editor's drawing, up to the row after the line; then the answer.
      const std::string drawing = output.substr(0, output.size() - answer.size());
      ASSERT_TRUE(screen.Feed(drawing)) << screen.Fault << " in line " << line;
      const std::string shown = screen.Text(start, screen.CursorRow());
      ASSERT_TRUE(screen.Feed(answer)) << screen.Fault;
      // What the game read: the next line of the file.
      std::ifstream file(linesFile, std::ios::binary);
      const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      const std::size_t newline = all.find('\n', readSoFar);
      ASSERT_NE(newline, std::string::npos) << "the game did not read line " << line;
      const std::string read = all.substr(readSoFar, newline - readSoFar);
      readSoFar = newline + 1;
      ++linesRead;
      if (FromVisibleForm(shown, big5) != read) {
        ++divergences;
        ADD_FAILURE() << "line " << line << ": the screen shows " << ::testing::PrintToString(shown)
                      << ", the game read " << ::testing::PrintToString(read);
      }
    }
  }
  std::filesystem::remove_all(dir);
  freelocale(utf8);
  std::cout << "keys sent: " << keysSent << " (" << bytesSent << " bytes) in " << linesRead
            << " lines; divergences: " << divergences << "\n";
  RecordProperty("KeysSent", static_cast<int>(keysSent));
  RecordProperty("Divergences", static_cast<int>(divergences));
  EXPECT_EQ(divergences, 0U);
}

// Ctrl-L draws the window again, as after a resize: the text since the
// last clear, then the line as far as it is typed; Tab completes a command
// there, and the game reads it whole.
TEST(ScreenShowsTheLine, CtrlLRedrawsAndTabCompletes) {
  const std::filesystem::path lines =
      std::filesystem::temp_directory_path() / ("ninerooms-editor-keys-" + std::to_string(getpid()));
  std::filesystem::remove(lines);
  ReportingGame game("C.UTF-8", "screen", {24, 100, 0, 0}, lines.string());
  std::string output;
  ASSERT_TRUE(game.ReadUntil(output, Prompt));
  const std::string enter = "\x1b[?1049h";
  ASSERT_EQ(output.rfind(enter, 0), 0U);
  const std::string window = output.substr(enter.size());  // the clear, then the text
  ASSERT_TRUE(game.WaitForKeyMode());
  game.Type("f");
  std::string typed;
  ASSERT_TRUE(game.ReadUntil(typed, "f"));
  game.Type("i\x0c");
  std::string redrawn;
  ASSERT_TRUE(game.ReadUntil(redrawn, window + "fi"));
  EXPECT_EQ(redrawn, "i" + window + "fi");
  game.Type("\t\r");
  std::string answer;
  ASSERT_TRUE(game.ReadUntil(answer, Prompt));
  EXPECT_EQ(answer.rfind("ght\r\n", 0), 0U) << ::testing::PrintToString(answer);
  std::ifstream file(lines, std::ios::binary);
  const std::string read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, "fight\n");
  std::filesystem::remove(lines);
}

}  // namespace
