// The line editor without a terminal: keys in, the line and the screen's
// bytes out. A small model of a terminal's screen (wide characters, rows
// that wrap, the cursor waiting in the last column) shows what those bytes
// draw, so that every step can be checked to show exactly the line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/ConsoleBackend.h"
#include "console/LineEditor.h"
#include "support/MemoryConsole.h"
#include "support/TranscriptFiles.h"

namespace {

const EditorControls Full{"\x1b[A", "\x1b[J"};
const EditorControls NoClear{"\x1b[A", ""};
const EditorControls Dumb{"", ""};

// A terminal's screen, as far as the editor's bytes can move about it.
class ScreenModel {
 public:
  ScreenModel(int columns, TextEncoding encoding, EditorControls controls)
      : columns_(columns), encoding_(std::move(encoding)), controls_(std::move(controls)) {}

  // Feeds bytes; false (with the reason in `Fault`) on one it does not know.
  bool Feed(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      const std::string_view rest = bytes.substr(pos);
      if (!controls_.Up.empty() && rest.starts_with(controls_.Up)) {
        row_ = row_ > 0 ? row_ - 1 : 0;
        waiting_ = false;
        pos += controls_.Up.size();
      } else if (!controls_.ClearToEnd.empty() && rest.starts_with(controls_.ClearToEnd)) {
        Row(row_).resize(static_cast<std::size_t>(column_));
        rows_.resize(static_cast<std::size_t>(row_) + 1);
        pos += controls_.ClearToEnd.size();
      } else if (rest[0] == '\r') {
        column_ = 0;
        waiting_ = false;
        ++pos;
      } else if (rest[0] == '\n') {
        // The terminal's output settings make LF a CR LF.
        ++row_;
        column_ = 0;
        waiting_ = false;
        ++pos;
      } else if (static_cast<unsigned char>(rest[0]) < 0x20 || rest[0] == 0x7F) {
        Fault = "a control byte the editor should not write: " + std::to_string(rest[0]);
        return false;
      } else {
        const CharacterSpan span = CharacterAt(bytes, pos, encoding_);
        Put(bytes.substr(pos, span.Bytes), span.Width);
        pos += span.Bytes;
      }
    }
    return true;
  }

  // The rows, each cut after its last character; no empty rows at the end.
  [[nodiscard]] std::vector<std::string> Text() const {
    std::vector<std::string> text;
    for (const auto& row : rows_) {
      std::string line;
      for (const auto& cell : row) {
        line += cell.empty() ? std::string() : cell;
      }
      line.erase(line.find_last_not_of(' ') + 1);
      text.push_back(line);
    }
    while (!text.empty() && text.back().empty()) {
      text.pop_back();
    }
    return text;
  }

  // Row and column of the cursor; "+" when it waits in the last column.
  [[nodiscard]] std::string Cursor() const {
    return std::to_string(row_) + "," + std::to_string(column_) + (waiting_ ? "+" : "");
  }

  std::string Fault;

 private:
  std::vector<std::string>& Row(int row) {
    if (rows_.size() <= static_cast<std::size_t>(row)) {
      rows_.resize(static_cast<std::size_t>(row) + 1);
    }
    auto& cells = rows_[static_cast<std::size_t>(row)];
    if (cells.size() < static_cast<std::size_t>(columns_)) {
      cells.resize(static_cast<std::size_t>(columns_), " ");
    }
    return cells;
  }

  void Put(std::string_view character, int width) {
    if (width == 0) {
      // A mark goes on the character before the cursor, as terminals draw it.
      auto& cells = Row(row_);
      std::size_t at = waiting_ ? static_cast<std::size_t>(column_) : static_cast<std::size_t>(column_) - 1;
      if (column_ == 0 && !waiting_) {
        return;
      }
      if (cells[at].empty() && at > 0) {
        --at;
      }
      cells[at] += character;
      return;
    }
    if (waiting_ || column_ + width > columns_) {
      // The next row, as terminals wrap: a wide character that does not
      // fit leaves the last column empty.
      if (!waiting_) {
        Row(row_)[static_cast<std::size_t>(column_)] = " ";
      }
      ++row_;
      column_ = 0;
      waiting_ = false;
    }
    auto& cells = Row(row_);
    const auto at = static_cast<std::size_t>(column_);
    // A wide character half overwritten is gone.
    if (cells[at].empty() && at > 0) {
      cells[at - 1] = " ";
    }
    const std::size_t end = at + static_cast<std::size_t>(width);
    if (end < cells.size() && cells[end].empty()) {
      cells[end] = " ";
    }
    cells[at] = std::string(character);
    if (width == 2) {
      cells[at + 1].clear();
    }
    column_ += width;
    if (column_ == columns_) {
      column_ = columns_ - 1;
      waiting_ = true;
    }
  }

  int columns_;
  TextEncoding encoding_;
  EditorControls controls_;
  std::vector<std::vector<std::string>> rows_;
  int row_ = 0;
  int column_ = 0;
  bool waiting_ = false;
};

// An editor and the screen it draws on, the line at the start of a row.
struct Session {
  Session(int columns, const TextEncoding& encoding, const EditorControls& controls,
          std::span<const std::string_view> words = {})
      : Screen(columns, encoding, controls) {
    Editor.Encoding = encoding;
    Editor.Controls = controls;
    Editor.Columns = columns;
    StartLine(Editor, words);
  }

  EditResult Type(std::string_view keys, bool complete = false) {
    Editor.Pending += keys;
    Written.clear();
    const EditResult result = TakeKeys(Editor, Written, complete);
    EXPECT_TRUE(Screen.Feed(Written)) << Screen.Fault;
    return result;
  }

  // What a fresh screen shows with the line's visible form written on it,
  // and where the cursor should be.
  [[nodiscard]] ScreenModel Expected(const EditorControls& controls, std::string& cursor) const {
    ScreenModel fresh(Editor.Columns, Editor.Encoding, controls);
    const std::string shown = VisibleForm(Editor.Line, Editor.Encoding);
    const std::string before = VisibleForm(Editor.Line.substr(0, Editor.Cursor), Editor.Encoding);
    EXPECT_EQ(shown.substr(0, before.size()), before) << "the cursor inside a character";
    fresh.Feed(before);
    if (Editor.Cursor < Editor.Line.size()) {
      // On the character under the cursor: where it starts.
      ScreenModel probe = fresh;
      const CharacterSpan next = CharacterAt(shown, before.size(), Editor.Encoding);
      probe.Feed(shown.substr(before.size(), next.Bytes));
      std::string after = probe.Cursor();
      const std::size_t comma = after.find(',');
      const int row = std::stoi(after.substr(0, comma));
      const int column = std::stoi(after.substr(comma + 1)) + (after.back() == '+' ? 1 : 0);
      const int start = column - next.Width;
      cursor = std::to_string(row) + "," + std::to_string(start);
    } else {
      cursor = fresh.Cursor();
    }
    fresh.Feed(shown.substr(before.size()));
    return fresh;
  }

  // The screen shows the line's visible form, nothing else, with the
  // cursor on its place in the line.
  void ExpectShowsTheLine(const std::string& context) const {
    std::string cursor;
    const ScreenModel fresh = Expected(Dumb, cursor);
    EXPECT_EQ(Screen.Text(), fresh.Text()) << context;
    EXPECT_EQ(Screen.Cursor(), cursor) << context;
  }

  LineEditor Editor;
  ScreenModel Screen;
  std::string Written;
};

struct KeysCase {
  const char* Name;
  std::vector<std::string> History;  // lines read before, oldest first
  std::vector<const char*> Reads;    // what each read of the terminal gives
  std::string Line;                  // the line read (or being edited)
  EditResult Result = EditResult::Line;
  std::string LastWritten{};  // when given: the bytes of the last read's drawing
};

std::string PrintKeysCase(const ::testing::TestParamInfo<KeysCase>& info) { return AsTestName(info.param.Name); }
// A case prints as its name: GoogleTest would dump its bytes, pointers
// included, into every test's name.
[[maybe_unused]] void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.Name; }

const KeysCase KeysCases[] = {
    {"typed at the end, written as a terminal echoes", {}, {"n", "orth"}, "north", EditResult::NeedMore, "orth"},
    {"enter ends the line", {}, {"e\n"}, "e", EditResult::Line, "e\n"},
    {"a carriage return ends it too", {}, {"e\r"}, "e"},
    {"left and an insertion in the middle",
     {},
     {"qit", "\x1b[D\x1b[D", "u\n"},
     "quit",
     EditResult::Line,
     "\r\x1b[Jquit\n"},
    {"right moves back over it", {}, {"ab\x1b[D\x1b[D\x1b[C", "X\n"}, "aXb"},
    {"home and end keys, both forms", {}, {"bc\x1b[Ha\x1b[Fd\x1bOHz\x1bOF!\x1b[1~<\x1b[4~>\n"}, "<zabcd!>"},
    {"Ctrl-A and Ctrl-E", {}, {"et", "\x01g", "\x05 coins\n"}, "get coins"},
    {"Ctrl-B and Ctrl-F",
     {},
     {"ac\x02"
      "b\x06!\n"},
     "abc!"},
    {"backspace and Ctrl-H rub out before the cursor", {}, {"gett\x7f", " coinz\x08s\n"}, "get coins"},
    {"delete takes the character under the cursor", {}, {"xget\x01\x1b[3~\n"}, "get"},
    {"Ctrl-D in a line deletes, too", {}, {"xget\x01\x04\n"}, "get"},
    {"Ctrl-D on an empty line ends the input", {}, {"\x04"}, "", EditResult::EndOfInput},
    {"Ctrl-D after rubbing the line out ends it", {}, {"ab\x7f\x7f\x04"}, "", EditResult::EndOfInput},
    {"Ctrl-U takes what is before the cursor", {}, {"wrong get\x1b[D\x1b[D\x1b[D\x15", "\n"}, "get"},
    {"Ctrl-K takes the cursor and after", {}, {"get coins now\x1b[D\x1b[D\x1b[D\x1b[D\x0b\n"}, "get coins"},
    {"Ctrl-W takes the word before the cursor and its blanks", {}, {"get  coins  \x17\n"}, "get  "},
    {"Ctrl-W in a word takes its start", {}, {"get coins\x1b[D\x1b[D\x17\n"}, "get ns"},
    {"Ctrl-Y puts back what was taken last", {}, {"coins get \x01\x0b\x05\x19\x17\x17\x19\n"}, "coins "},
    {"up walks back through the lines read", {"n", "get coins", "e"}, {"\x1b[A\x1b[A\n"}, "get coins"},
    {"down walks forward to the line being typed", {"n", "e"}, {"wes", "\x1b[A\x1b[A\x1b[B\x1b[B", "t\n"}, "west"},
    {"a walk stops at the oldest and the newest", {"n"}, {"\x1b[A\x1b[A\x1b[A\x1b[B\x1b[B\x1b[B\x1b[A\n"}, "n"},
    {"Ctrl-P and Ctrl-N walk too", {"a", "b"}, {"\x10\x10\x0e\n"}, "b"},
    {"an edited old line is kept while walking", {"e", "n"}, {"\x1b[A\x7fs\x1b[A\x1b[B\n"}, "s"},
    {"an arrow split across reads is one key", {"n"}, {"\x1b", "[", "A\n"}, "n"},
    {"other keys are not part of the line", {}, {"a\x1b[15~\x1b[1;2Cb\x07\tc\x1bx\n"}, "abc"},
    {"Alt-B and Alt-F move by word",
     {},
     {"get coins\x1b"
      "b\x1b"
      "bx\x1b"
      "f\x1b"
      "fy\n"},
     "xget coinsy"},
    {"Ctrl-Left and Ctrl-Right, xterm's and rxvt's, move by word",
     {},
     {"get coins\x1b[1;5D\x1b[1;5D[\x1b[1;5C]\x1bOc>\x1bOd<\n"},
     "[get] <coins>"},
    {"a word ends at blanks and punctuation",
     {},
     {"a,b c\x1b"
      "b\x1b"
      "bX\n"},
     "a,Xb c"},
    {"Alt-Backspace takes the word before the cursor", {}, {"get  coins\x1b\x7f\x1b\x7f", "\x19\n"}, "get  "},
    {"Alt-Backspace sent as ESC Ctrl-H", {}, {"get coins\x1b\x08\n"}, "get "},
    {"Alt-D takes the word after the cursor",
     {},
     {"get now coins\x01\x1b"
      "f\x1b"
      "d\x1b"
      "d",
      "\x19\n"},
     "get coins"},
    {"words of full-width characters",
     {},
     {"\xe4\xb8\xad \xe6\x96\x87\x1b"
      "b\x1b\x7f\n"},
     "\xe6\x96\x87"},
    {"ESC O and Enter in one read: both keys", {}, {"e\x1bO\r"}, "e"},
    {"up with no history does nothing", {}, {"e\x1b[A\n"}, "e"},
    {"keys after the line stay for the next one", {}, {"e\nw\n"}, "e"},
    {"a full-width character rubbed out whole",
     {},
     {"a\xe4\xb8\xad\x7f"
      "b\n"},
     "ab"},
    {"a full-width character passed over whole",
     {},
     {"\xe4\xb8\xad\xe6\x96\x87\x1b[D\x1b[Dx\n"},
     "x\xe4\xb8\xad\xe6\x96\x87"},
    {"a character split across reads", {}, {"\xe4", "\xb8\xad", "\n"}, "\xe4\xb8\xad"},
    {"a combining mark goes with its letter", {}, {"e\xcc\x81\x7fx\n"}, "x"},
};

class LineEditorKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(LineEditorKeys, GiveTheLineAndShowIt) {
  const KeysCase& c = GetParam();
  Session session(20, TextEncoding::Utf8, Full);
  session.Editor.History = c.History;
  EditResult result = EditResult::NeedMore;
  for (const char* read : c.Reads) {
    ASSERT_EQ(result, EditResult::NeedMore) << "the line ended before \"" << read << "\"";
    result = session.Type(read);
    if (result == EditResult::NeedMore) {
      session.ExpectShowsTheLine(std::string("after \"") + read + "\"");
    }
  }
  EXPECT_EQ(result, c.Result);
  EXPECT_EQ(session.Editor.Line, c.Line);
  if (!c.LastWritten.empty()) {
    EXPECT_EQ(session.Written, c.LastWritten);
  }
  if (result == EditResult::Line) {
    // The line stays on the screen as typed, and the cursor starts the next row.
    std::string shown = c.Line;
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.Screen.Text(), std::vector<std::string>{shown});
    EXPECT_EQ(session.Screen.Cursor(), "1,0");
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorKeys, ::testing::ValuesIn(KeysCases), PrintKeysCase);

// Big5: a character's second byte can be a backslash or a letter; a lead
// and trail pair is one character, two columns wide.
TEST(LineEditorBig5, FullWidthCharactersAreWholeWhateverTheirSecondByte) {
  // 功 A5 5C, 擺 C2 5C, 中 A4 A4, 文 A4 E5.
  const struct {
    const char* Name;
    const char* Keys;
    const char* Line;
  } cases[] = {
      {"rubbed out, its backslash with it",
       "a\xa5\x5c\x7f"
       "b\n",
       "ab"},
      {"rubbed out after another one", "\xc2\x5c\xa5\x5c\x7f\n", "\xc2\x5c"},
      {"passed over to the left whole", "\xa4\xa4\xa4\xe5\x1b[D\x1b[Dx\n", "x\xa4\xa4\xa4\xe5"},
      {"deleted under the cursor whole", "\xa5\x5c\xc2\x5c\x01\x1b[3~\n", "\xc2\x5c"},
      {"a trail byte that looks like a lead one", "\xa4\xa4\xa4\xe5\x1b[D\x7f\n", "\xa4\xe5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Session session(20, TextEncoding::Big5, Full);
    EXPECT_EQ(session.Type(c.Keys), EditResult::Line);
    EXPECT_EQ(session.Editor.Line, c.Line);
    EXPECT_EQ(session.Screen.Text(), std::vector<std::string>{c.Line});
  }
  // Two columns each: a line of 擺 wraps after five of them in 11 columns.
  Session session(11, TextEncoding::Big5, Full);
  session.Type("\xc2\x5c\xc2\x5c\xc2\x5c\xc2\x5c\xc2\x5c\xc2\x5c");
  EXPECT_EQ(session.Screen.Text(), (std::vector<std::string>{"\xc2\x5c\xc2\x5c\xc2\x5c\xc2\x5c\xc2\x5c", "\xc2\x5c"}));
  EXPECT_EQ(session.Screen.Cursor(), "1,2");
}

// Each with the columns xterm and tmux give it, written down by hand: the
// editor's widths must agree with the terminal's, or a wrapped line is
// redrawn a row off.
TEST(LineEditorWidths, AsTerminalsDrawThem) {
  const TextEncoding gb18030{"GB18030"};
  const TextEncoding gbk{"GBK"};
  const struct {
    const char* Text;
    const TextEncoding& Encoding;
    std::size_t Bytes;
    int Width;
  } cases[] = {
      {"a", TextEncoding::Utf8, 1, 1},
      // What Chinese players type: punctuation and full-width forms.
      {"\xe3\x80\x82", TextEncoding::Utf8, 3, 2},  // 。
      {"\xe3\x80\x81", TextEncoding::Utf8, 3, 2},  // 、
      {"\xe3\x80\x8c", TextEncoding::Utf8, 3, 2},  // 「
      {"\xe3\x80\x8d", TextEncoding::Utf8, 3, 2},  // 」
      {"\xef\xbc\x8c", TextEncoding::Utf8, 3, 2},  // ，
      {"\xef\xbc\x81", TextEncoding::Utf8, 3, 2},  // ！
      {"\xef\xbc\x9f", TextEncoding::Utf8, 3, 2},  // ？
      {"\xef\xbc\xa1", TextEncoding::Utf8, 3, 2},  // Ａ
      {"\xe4\xb8\xad", TextEncoding::Utf8, 3, 2},  // 中
      {"\xe3\x80\x80", TextEncoding::Utf8, 3, 2},  // the ideographic space
      {"\xef\xbd\xb1", TextEncoding::Utf8, 3, 1},  // ｱ, half-width
      // Emoji, the older and the newer.
      {"\xf0\x9f\x9a\x80", TextEncoding::Utf8, 4, 2},  // U+1F680
      {"\xf0\x9f\x98\x80", TextEncoding::Utf8, 4, 2},  // U+1F600
      {"\xf0\x9f\xa7\xbf", TextEncoding::Utf8, 4, 2},  // U+1F9FF
      {"\xf0\x9f\xaa\xb0", TextEncoding::Utf8, 4, 2},  // U+1FAB0
      {"\xf0\xa0\x80\x80", TextEncoding::Utf8, 4, 2},  // U+20000
      // Marks go on the character before them.
      {"\xc3\xa9", TextEncoding::Utf8, 2, 1},                  // é
      {"e\xcc\x81", TextEncoding::Utf8, 3, 1},                 // e and U+0301
      {"\xe3\x81\x8b\xe3\x82\x99", TextEncoding::Utf8, 6, 2},  // か and U+3099
      {"\xe0\xb8\x81\xe0\xb8\xb1", TextEncoding::Utf8, 6, 1},  // a Thai letter and its vowel mark
      {"\xe1\x84\x80\xe1\x85\xa1", TextEncoding::Utf8, 6, 2},  // a Hangul syllable of jamo
      {"\xe0\xa4\x95\xe0\xa4\x83", TextEncoding::Utf8, 3, 1},  // a spacing mark takes a column
      {"\xcc\x81", TextEncoding::Utf8, 2, 0},                  // a mark alone
      // Nothing drawn.
      {"\xe2\x80\x8b", TextEncoding::Utf8, 3, 0},  // U+200B
      {"\xe2\x80\x8d", TextEncoding::Utf8, 3, 0},  // U+200D
      {"\xef\xbb\xbf", TextEncoding::Utf8, 3, 0},  // U+FEFF
      {"\xc2\x85", TextEncoding::Utf8, 2, 0},      // a C1 control
      {"\xc2\xa0", TextEncoding::Utf8, 2, 1},      // U+00A0, a blank
      // Big5 and the other codesets, after the converter.
      {"\xa5\x5c", TextEncoding::Big5, 2, 2},  // 功
      {"\xa4\xa4", TextEncoding::Big5, 2, 2},  // 中
      {"\xa1\x43", TextEncoding::Big5, 2, 2},  // 。
      {"\xa1\x41", TextEncoding::Big5, 2, 2},  // ，
      {"\xa1\x75", TextEncoding::Big5, 2, 2},  // 「
      {"\xa1\x48", TextEncoding::Big5, 2, 2},  // ？
      {"\\", TextEncoding::Big5, 1, 1},
      {"\x95\x32\x82\x36", gb18030, 4, 2},  // U+20000
      {"\xd6\xd0", gbk, 2, 2},              // 中
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.Text)) + " in " + c.Encoding.Name);
    const CharacterSpan span = CharacterAt(c.Text, 0, c.Encoding);
    EXPECT_EQ(span.Bytes, c.Bytes);
    EXPECT_EQ(span.Width, c.Width);
  }
}

// Every byte of the line can be seen: what would draw nothing, or only a
// blank, or cannot be drawn, has a visible form of ASCII.
TEST(LineEditorVisibleForm, ShowsEveryByte) {
  const struct {
    const char* Line;
    const TextEncoding& Encoding;
    const char* Shown;
  } cases[] = {
      {"get coins", TextEncoding::Utf8, "get coins"},
      {"\xe4\xb8\xad\xf0\x9f\x9a\x80"
       "e\xcc\x81",
       TextEncoding::Utf8,
       "\xe4\xb8\xad\xf0\x9f\x9a\x80"
       "e\xcc\x81"},
      {"\x01\x1b\x7f", TextEncoding::Utf8, "^A^[^?"},
      {"\xc2\x85\xc2\x9f", TextEncoding::Utf8, "<U+0085><U+009F>"},
      {"e\xe2\x80\x8b", TextEncoding::Utf8, "e<U+200B>"},
      {"\xef\xbb\xbf"
       "e",
       TextEncoding::Utf8, "<U+FEFF>e"},
      {"\xe2\x80\xa8", TextEncoding::Utf8, "<U+2028>"},
      {"\xc2\xad", TextEncoding::Utf8, "<U+00AD>"},
      {"get\xc2\xa0"
       "coins",
       TextEncoding::Utf8, "get<U+00A0>coins"},
      {"get\xe3\x80\x80"
       "coins",
       TextEncoding::Utf8, "get<U+3000>coins"},
      // A mark on nothing, at the start or after what is shown apart.
      {"\xcc\x81"
       "e",
       TextEncoding::Utf8, "<U+0301>e"},
      {"\xe2\x80\x8b\xcc\x81", TextEncoding::Utf8, "<U+200B><U+0301>"},
      {"\xcd\xb8", TextEncoding::Utf8, "<U+0378>"},  // not assigned
      // No character: a surrogate, past U+10FFFF, overlong, cut short.
      {"\xed\xa0\x80", TextEncoding::Utf8, "\\xED\\xA0\\x80"},
      {"\xf4\x90\x80\x80", TextEncoding::Utf8, "\\xF4\\x90\\x80\\x80"},
      {"\xc0\xaf"
       "e",
       TextEncoding::Utf8, "\\xC0\\xAFe"},
      {"\xe0\x80\xaf", TextEncoding::Utf8, "\\xE0\\x80\\xAF"},
      {"e\xe4\xb8", TextEncoding::Utf8, "e\\xE4\\xB8"},
      {"\xff", TextEncoding::Utf8, "\\xFF"},
      // Big5: its characters as they are, the ideographic space visible,
      // a byte or a pair that is no character as bytes.
      {"\xa5\x5c\xa4\xa4", TextEncoding::Big5, "\xa5\x5c\xa4\xa4"},
      {"get\xa1\x40"
       "coins",
       TextEncoding::Big5, "get<U+3000>coins"},
      {"\x80"
       "e\xa5",
       TextEncoding::Big5, "\\x80e\\xA5"},
      {"\xc2\x5c", TextEncoding::Big5, "\xc2\x5c"},  // 擺, its second byte a backslash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.Line)) + " in " + c.Encoding.Name);
    EXPECT_EQ(VisibleForm(c.Line, c.Encoding), c.Shown);
  }
}

TEST(LineEditorKeyLength, WaitsForTheRestOfAKey) {
  const struct {
    const char* Bytes;
    const TextEncoding& Encoding;
    std::size_t Length;
  } cases[] = {
      {"ab", TextEncoding::Utf8, 1},
      {"\x1b", TextEncoding::Utf8, 0},
      {"\x1b[", TextEncoding::Utf8, 0},
      {"\x1b[1;5", TextEncoding::Utf8, 0},
      {"\x1b[Ax", TextEncoding::Utf8, 3},
      {"\x1b[15~", TextEncoding::Utf8, 5},
      {"\x1bO", TextEncoding::Utf8, 0},
      {"\x1bOH", TextEncoding::Utf8, 3},
      {"\x1bx", TextEncoding::Utf8, 2},
      {"\x1b\x7f", TextEncoding::Utf8, 2},
      {"\xe4\xb8", TextEncoding::Utf8, 0},
      {"\xe4\xb8\xadx", TextEncoding::Utf8, 3},
      {"\xe4x", TextEncoding::Utf8, 1},
      {"\xa5", TextEncoding::Big5, 0},
      {"\xa5\x5cx", TextEncoding::Big5, 2},
      // ESC O waits for its key; anything but a key's final byte after it
      // is a key of its own (Enter after Alt-O).
      {"\x1bO\r", TextEncoding::Utf8, 2},
      {"\x1b\x08", TextEncoding::Utf8, 2},
      // Only a well-formed character waits for its rest.
      {"\xed\xa0", TextEncoding::Utf8, 1},
      {"\xf4\x90", TextEncoding::Utf8, 1},
      {"\xe0\x80", TextEncoding::Utf8, 1},
      {"\xf0\x9f\x9a", TextEncoding::Utf8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.Bytes)));
    EXPECT_EQ(KeyLength(c.Bytes, c.Encoding), c.Length);
  }
}

// What is read is what the console would keep of the same line from a
// pipe: at most its bound, and no longer run of blanks than it keeps.
TEST(LineEditorBounds, TheLineStaysWithinWhatTheConsoleKeeps) {
  Session session(100, TextEncoding::Utf8, Full);
  session.Type(std::string(MaxLineBytes + 10, 'a'));
  EXPECT_EQ(session.Editor.Line.size(), MaxLineBytes);
  session.Type("\x15");
  session.Type(std::string(MaxBlankRun + 10, ' ') + "e");
  EXPECT_EQ(session.Editor.Line, std::string(MaxBlankRun, ' ') + "e");
  // Nor by putting a blank back in the middle of a long run.
  session.Type("\x01\x1b[C ");
  EXPECT_EQ(session.Editor.Line, std::string(MaxBlankRun, ' ') + "e");
  session.Type("\x05 \x01\x0b\x19\x19");
  EXPECT_EQ(session.Editor.Line, std::string(MaxBlankRun, ' ') + "e ");
}

// After a redraw of the window the line is drawn again on an empty row,
// the cursor in its place, and editing goes on from there.
TEST(LineEditorRedraw, DrawsTheLineAndPutsTheCursorBack) {
  Session session(8, TextEncoding::Utf8, Full);
  session.Type("get coins\xe2\x80\x8b\x1b[D\x1b[D\x1b[D");
  ScreenModel redrawn(8, TextEncoding::Utf8, Full);
  std::string screen;
  RedrawLine(session.Editor, screen);
  ASSERT_TRUE(redrawn.Feed(screen)) << redrawn.Fault;
  std::string cursor;
  const ScreenModel fresh = session.Expected(Dumb, cursor);
  EXPECT_EQ(redrawn.Text(), fresh.Text());
  EXPECT_EQ(redrawn.Cursor(), cursor);
  session.Screen = redrawn;
  session.Type("X");
  session.ExpectShowsTheLine("after the redraw");
  EXPECT_EQ(session.Editor.Line, "get coiXns\xe2\x80\x8b");
}

// Ctrl-L asks for the screen to be drawn again; the keys after it wait.
TEST(LineEditorRedraw, CtrlLAsksForARedraw) {
  Session session(20, TextEncoding::Utf8, Full);
  EXPECT_EQ(session.Type("ge\x0ct"), EditResult::RedrawScreen);
  EXPECT_EQ(session.Editor.Line, "ge");
  EXPECT_EQ(session.Editor.Pending, "t");
  EXPECT_EQ(session.Type("\n"), EditResult::Line);
  EXPECT_EQ(session.Editor.Line, "get");
}

// Tab completes the line to the command it starts; when more than one
// fits, it goes as far as they agree, and the next Tab lists them below the
// line, which is drawn again under the list.
TEST(LineEditorTab, CompletesACommandWord) {
  const struct {
    const char* Keys;
    const char* Line;
  } cases[] = {
      {"fi\t", "fight"}, {"q\t", "quit"},    {"ge\t", "get coins"}, {"g\t", "get coins"},
      {"fl\t", "flee"},  {"f\t", "f"},       {"x\t", "x"},          {"quit\t", "quit"},
      {"d\t\t", "drop"}, {"fi\x01\t", "fi"},  // only at the line's end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    Session session(20, TextEncoding::Utf8, Full, CommandWords);
    session.Type(c.Keys);
    EXPECT_EQ(session.Editor.Line, c.Line);
    session.ExpectShowsTheLine("completed");
  }
  // The ferry's answer is no command.
  Session answer(20, TextEncoding::Utf8, Full);
  answer.Type("q\t\t");
  EXPECT_EQ(answer.Editor.Line, "q");
}

TEST(LineEditorTab, ASecondTabListsTheWordsThatFit) {
  Session session(12, TextEncoding::Utf8, Full, CommandWords);
  session.Type("f\t");
  EXPECT_EQ(session.Screen.Text(), std::vector<std::string>{"f"});
  session.Type("\t");
  EXPECT_EQ(session.Screen.Text(), (std::vector<std::string>{"f", "fight  flee", "f"}));
  EXPECT_EQ(session.Screen.Cursor(), "2,1");
  // Editing goes on on the new row; a third Tab lists them again.
  session.Type("l\t");
  EXPECT_EQ(session.Screen.Text(), (std::vector<std::string>{"f", "fight  flee", "flee"}));
  EXPECT_EQ(session.Type("\n"), EditResult::Line);
  EXPECT_EQ(session.Editor.Line, "flee");
  // On an empty line, every command; the list wraps as the window does.
  Session empty(12, TextEncoding::Utf8, Full, CommandWords);
  empty.Type("\t\t");
  EXPECT_EQ(empty.Screen.Text(),
            (std::vector<std::string>{"", "e  w  s  n", "get coins  f", "ight  flee", "drop  quit"}));
  EXPECT_EQ(empty.Screen.Cursor(), "5,0");
}

// The words Tab offers are commands the game takes as they are.
TEST(LineEditorTab, EveryWordIsACommand) {
  for (const std::string_view word : CommandWords) {
    SCOPED_TRACE(word);
    const PlayResult played = PlayInMemory(std::string(word) + "\n", 1);
    EXPECT_EQ(played.Output.find("錯誤的輸入！"), std::string::npos);
  }
  EXPECT_NE(PlayInMemory("ge\n", 1).Output.find("錯誤的輸入！"), std::string::npos);
}

// A terminal without the terminal's "up": one row is all it can redraw,
// with CR and the characters again.
TEST(LineEditorDumbTerminal, EditsWithinARowWithCarriageReturns) {
  Session session(40, TextEncoding::Utf8, Dumb);
  session.Type("get cions");
  session.Type("\x1b[D\x1b[D\x1b[D");
  EXPECT_EQ(session.Written, "\rget ci");
  session.Type("\x7f");
  EXPECT_EQ(session.Written, "\rget cons \rget c");
  session.ExpectShowsTheLine("rubbed out");
  session.Type("\x1b[Ci");
  EXPECT_EQ(session.Written, "\rget coins\rget coi");
  session.ExpectShowsTheLine("put in");
  session.Type("\n");
  EXPECT_EQ(session.Editor.Line, "get coins");
}

// Random keys on narrow windows, in both encodings, with and without the
// terminal's clear: after every read the screen shows exactly the line.
TEST(LineEditorRandomKeys, TheScreenAlwaysShowsTheLine) {
  std::vector<std::string> utf8Keys = {"a",      "b",      " ",      "\xe4\xb8\xad", "\xe6\x96\x87", "\x1b[D", "\x1b[C",
                                       "\x1b[H", "\x1b[F", "\x7f",   "\x1b[3~",      "\x15",         "\x0b",   "\x17",
                                       "\x19",   "\x1b[A", "\x1b[B", "\x01",         "\x05"};
  std::vector<std::string> big5Keys = utf8Keys;
  big5Keys[3] = "\xa5\x5c";
  big5Keys[4] = "\xa4\xa4";
  // And what is drawn in a visible form: a zero-width space, a combining
  // mark, a no-break space, a surrogate, a rocket, a character cut short;
  // in Big5 the ideographic space, a lone byte, a pair with no character.
  utf8Keys.insert(utf8Keys.end(), {"\xe2\x80\x8b", "\xcc\x81", "\xc2\xa0", "\xed\xa0\x80", "\xf0\x9f\x9a\x80", "\xe4x",
                                   "\033b", "\033f", "\x1b\x7f"});
  big5Keys.insert(big5Keys.end(), {"\xa1\x40", "\x80", "\xa3\xe1", "\033b", "\033f", "\033d"});
  std::mt19937 random(20261217);
  for (const TextEncoding& encoding : {TextEncoding::Utf8, TextEncoding::Big5}) {
    const std::vector<std::string>& keys = encoding == TextEncoding::Utf8 ? utf8Keys : big5Keys;
    for (const EditorControls& controls : {Full, NoClear}) {
      for (const int columns : {5, 6, 7}) {
        Session session(columns, encoding, controls);
        session.Editor.History = {"ab", std::string("a") + keys[3] + keys[3] + keys[4] + "b", ""};
        for (int step = 0; step < 400; ++step) {
          std::string read;
          const int count = 1 + static_cast<int>(random() % 3);
          for (int i = 0; i < count; ++i) {
            read += keys[random() % keys.size()];
          }
          session.Type(read);
          session.ExpectShowsTheLine(encoding.Name + " in " + std::to_string(columns) + " columns, step " +
                                     std::to_string(step) + ", line \"" + session.Editor.Line + "\"");
          if (HasFailure()) {
            return;
          }
        }
      }
    }
  }
}

}  // namespace
