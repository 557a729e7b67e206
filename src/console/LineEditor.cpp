// The line editor's bookkeeping. The screen is drawn with a few bytes only:
// the characters themselves, CR, CR LF, and the terminal's own "up" and
// "clear to the end" where it has them. A move to the left goes to the
// start of the row and writes the row's characters again, so no column
// arithmetic of the terminal's is needed. Where a character falls is
// worked out as terminals do it: a character that does not fit in what is
// left of a row goes to the next one, and a row filled to its last column
// leaves the cursor there until the next character.
#include "LineEditor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "ConsoleBackend.h"
#include "TextCodeset.h"

namespace {

// How an encoding builds its characters from bytes.
enum class Family { Utf8, DoubleByte, Gb18030, EucTw, EucJp };

Family FamilyOf(const TextEncoding& encoding) {
  const std::string folded = FoldedCodeset(encoding.Name);
  if (folded == "utf8") {
    return Family::Utf8;
  }
  if (folded == "gb18030") {
    return Family::Gb18030;
  }
  if (folded == "euctw") {
    return Family::EucTw;
  }
  if (folded == "eucjp") {
    return Family::EucJp;
  }
  // Big5, GBK, and the other Chinese codes of lead and trail bytes.
  return Family::DoubleByte;
}

// Code points that terminals show two columns wide (East Asian Wide and
// Fullwidth), first and last of each range.
constexpr std::array<std::pair<char32_t, char32_t>, 36> WideRanges = {{
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
    {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
    {0x26F2, 0x26F5}, {0x26FA, 0x26FD}, {0x2705, 0x2705}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
}};

// Code points drawn on the character before them: combining marks,
// zero-width spaces and joiners, variation selectors.
constexpr std::array<std::pair<char32_t, char32_t>, 8> ZeroWidthRanges = {{
    {0x0300, 0x036F},
    {0x0483, 0x0489},
    {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},
    {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},
}};

template <std::size_t Count>
bool InRanges(const std::array<std::pair<char32_t, char32_t>, Count>& ranges, char32_t code) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), code,
                                      [](char32_t c, const std::pair<char32_t, char32_t>& r) { return c < r.first; });
  return after != ranges.begin() && code <= std::prev(after)->second;
}

unsigned char ByteAt(std::string_view text, std::size_t pos) { return static_cast<unsigned char>(text[pos]); }

bool Within(unsigned char c, unsigned char first, unsigned char last) { return c >= first && c <= last; }

// One character, without the marks drawn on it: its bytes and columns, or
// Bytes 0 when `text` ends inside it.
CharacterSpan OneCharacter(std::string_view text, std::size_t pos, Family family) {
  const unsigned char lead = ByteAt(text, pos);
  const std::size_t left = text.size() - pos;
  if (lead < 0x80) {
    // Control characters take no column of their own.
    return {1, lead >= 0x20 && lead != 0x7F ? 1 : 0};
  }
  const auto trail = [&](std::size_t offset, unsigned char first, unsigned char last) {
    return offset < left && Within(ByteAt(text, pos + offset), first, last);
  };
  // A byte that starts nothing stands for itself, one column wide.
  constexpr CharacterSpan Lone{1, 1};
  switch (family) {
    case Family::Utf8: {
      const std::size_t length = Within(lead, 0xC2, 0xDF)   ? 2
                                 : Within(lead, 0xE0, 0xEF) ? 3
                                 : Within(lead, 0xF0, 0xF4) ? 4
                                                            : 1;
      if (length == 1) {
        return Lone;
      }
      char32_t code = lead & (length == 2 ? 0x1FU : length == 3 ? 0x0FU : 0x07U);
      for (std::size_t i = 1; i < length; ++i) {
        if (i >= left) {
          return {0, 0};
        }
        if (!trail(i, 0x80, 0xBF)) {
          return Lone;
        }
        code = (code << 6U) | (ByteAt(text, pos + i) & 0x3FU);
      }
      const int width = InRanges(WideRanges, code) ? 2 : InRanges(ZeroWidthRanges, code) ? 0 : 1;
      return {length, width};
    }
    case Family::EucJp:
      if (lead == 0x8E) {
        return left < 2 ? CharacterSpan{0, 0} : trail(1, 0xA1, 0xDF) ? CharacterSpan{2, 1} : Lone;
      }
      if (lead == 0x8F) {
        if (left < 3) {
          return {0, 0};
        }
        return trail(1, 0xA1, 0xFE) && trail(2, 0xA1, 0xFE) ? CharacterSpan{3, 2} : Lone;
      }
      break;
    case Family::EucTw:
      if (lead == 0x8E) {
        if (left < 4) {
          return {0, 0};
        }
        return trail(1, 0xA1, 0xB0) && trail(2, 0xA1, 0xFE) && trail(3, 0xA1, 0xFE) ? CharacterSpan{4, 2} : Lone;
      }
      break;
    case Family::Gb18030:
      if (Within(lead, 0x81, 0xFE) && trail(1, 0x30, 0x39)) {
        if (left < 4) {
          return {0, 0};
        }
        return trail(2, 0x81, 0xFE) && trail(3, 0x30, 0x39) ? CharacterSpan{4, 2} : Lone;
      }
      break;
    case Family::DoubleByte:
      break;
  }
  if (!Within(lead, 0x81, 0xFE)) {
    return Lone;
  }
  if (left < 2) {
    return {0, 0};
  }
  // A trail byte may be ASCII (Big5's 0x5C, the backslash): it belongs to
  // its lead byte, never to the text around.
  return trail(1, 0x40, 0x7E) || trail(1, 0x80, 0xFE) ? CharacterSpan{2, 2} : Lone;
}

// One character with the marks drawn on it, in a text that is all there.
CharacterSpan Character(std::string_view text, std::size_t pos, Family family) {
  CharacterSpan span = OneCharacter(text, pos, family);
  if (span.Bytes == 0) {
    // Cut short by the text's end: a byte that starts nothing.
    return {1, 1};
  }
  while (family == Family::Utf8 && span.Width > 0 && pos + span.Bytes < text.size()) {
    const CharacterSpan mark = OneCharacter(text, pos + span.Bytes, family);
    if (mark.Bytes == 0 || mark.Width != 0 || ByteAt(text, pos + span.Bytes) < 0x80) {
      break;
    }
    span.Bytes += mark.Bytes;
  }
  return span;
}

// Where a place in the drawn text is on the screen, and where its row
// starts in the text.
struct Spot {
  std::size_t RowStart = 0;
  int Row = 0;
  int Column = 0;
};

// The place after the first `index` bytes of `text`: with `asStart`, where
// the character at `index` is drawn (on the next row if it does not fit);
// otherwise where the cursor is once those bytes are written (in the last
// column, waiting to wrap, when they fill their row).
Spot Locate(std::string_view text, std::size_t index, Family family, int columns, bool asStart) {
  Spot spot;
  std::size_t pos = 0;
  const auto place = [&](int width) {
    if (spot.Column > 0 && spot.Column + width > columns) {
      ++spot.Row;
      spot.Column = 0;
      spot.RowStart = pos;
    }
  };
  while (pos < index) {
    const CharacterSpan span = Character(text, pos, family);
    place(span.Width);
    spot.Column += span.Width;
    pos += span.Bytes;
  }
  if (asStart && index < text.size()) {
    place(Character(text, index, family).Width);
  }
  return spot;
}

struct Editing {
  LineEditor& Editor;
  Family Code;
  std::string& Screen;

  [[nodiscard]] std::size_t NextBoundary(std::size_t pos) const {
    return pos + Character(Editor.Line, pos, Code).Bytes;
  }

  // Characters are only known from the line's start in these encodings:
  // a trail byte can look like a lead byte or ASCII.
  [[nodiscard]] std::size_t PreviousBoundary(std::size_t pos) const {
    std::size_t before = 0;
    for (std::size_t at = 0; at < pos; at = NextBoundary(at)) {
      before = at;
    }
    return before;
  }

  void Up(int rows) {
    for (int i = 0; i < rows; ++i) {
      Screen += Editor.Controls.Up;
    }
  }

  [[nodiscard]] Spot Where(std::size_t index, bool asStart) const {
    return Locate(Editor.Drawn, index, Code, Editor.Columns, asStart);
  }

  // The terminal's cursor to `target` in the drawn text.
  void MoveTo(std::size_t target) {
    LineEditor& e = Editor;
    if (target == e.DrawnCursor) {
      return;
    }
    if (target > e.DrawnCursor) {
      // Writing the characters again moves over them, across rows too.
      Screen.append(e.Drawn, e.DrawnCursor, target - e.DrawnCursor);
      e.CursorRow = Where(target, false).Row;
      const Spot start = Where(target, true);
      if (start.Row > e.CursorRow) {
        // Waiting to wrap at the end of the row above: onto the row itself.
        Screen += "\r\n";
        e.CursorRow = start.Row;
      }
    } else {
      const Spot start = Where(target, true);
      if (start.Row < e.CursorRow && e.Controls.Up.empty()) {
        // No way up: the line again on a row of its own.
        DrawAfresh();
        return;
      }
      Up(e.CursorRow - start.Row);
      Screen += '\r';
      Screen.append(e.Drawn, start.RowStart, target - start.RowStart);
      e.CursorRow = start.Row;
    }
    e.DrawnCursor = target;
  }

  // Prefix and line written whole from the start of the prefix's row, the
  // rest of what was drawn before wiped, then the cursor put in its place.
  void Render() {
    LineEditor& e = Editor;
    const std::string text = e.Prefix + e.Line;
    if (e.CursorRow > 0 && e.Controls.Up.empty()) {
      DrawAfresh();
      return;
    }
    const Spot oldEnd = Where(e.Drawn.size(), false);
    Up(e.CursorRow);
    Screen += '\r';
    Screen += e.Controls.ClearToEnd;
    Screen += text;
    e.Drawn = text;
    e.DrawnCursor = text.size();
    const Spot newEnd = Where(text.size(), false);
    e.CursorRow = newEnd.Row;
    if (e.Controls.ClearToEnd.empty()) {
      // Blanks over what is left of the longer text drawn before.
      const long columns = e.Columns;
      const long oldCells = oldEnd.Row * columns + oldEnd.Column;
      const long newCells = newEnd.Row * columns + newEnd.Column;
      if (oldCells > newCells) {
        Screen.append(static_cast<std::size_t>(oldCells - newCells), ' ');
        e.CursorRow = static_cast<int>((oldCells - 1) / columns);
        // Back into the text: the cursor's row, written again up to it.
        const std::size_t target = e.Prefix.size() + e.Cursor;
        const Spot spot = Where(target, target < text.size());
        if (spot.Row < e.CursorRow && e.Controls.Up.empty()) {
          DrawAfresh();
          return;
        }
        Up(e.CursorRow - spot.Row);
        Screen += '\r';
        Screen.append(text, spot.RowStart, target - spot.RowStart);
        e.CursorRow = spot.Row;
        e.DrawnCursor = target;
        return;
      }
    }
    MoveTo(e.Prefix.size() + e.Cursor);
  }

  // Prefix and line on a new row below, as if nothing had been drawn.
  void DrawAfresh() {
    LineEditor& e = Editor;
    Screen += "\r\n";
    e.Drawn = e.Prefix + e.Line;
    Screen += e.Drawn;
    e.DrawnCursor = e.Drawn.size();
    e.CursorRow = Where(e.Drawn.size(), false).Row;
    const std::size_t target = e.Prefix.size() + e.Cursor;
    if (target < e.DrawnCursor && (Where(target, true).Row == e.CursorRow || !e.Controls.Up.empty())) {
      MoveTo(target);
    }
  }

  // The screen brought up to date with the line and its cursor.
  void Refresh() {
    LineEditor& e = Editor;
    const std::size_t drawnLine = e.Drawn.size() >= e.Prefix.size() ? e.Drawn.size() - e.Prefix.size() : 0;
    const bool same = e.Drawn.size() == e.Prefix.size() + e.Line.size() &&
                      std::string_view(e.Drawn).substr(e.Prefix.size()) == e.Line;
    const bool appended = !same && e.DrawnCursor == e.Drawn.size() && e.Line.size() > drawnLine &&
                          e.Drawn.compare(0, e.Prefix.size(), e.Prefix) == 0 &&
                          e.Line.compare(0, drawnLine, e.Drawn, e.Prefix.size(), drawnLine) == 0;
    if (appended) {
      // Typed at the end: the new characters are all it takes, exactly as a
      // terminal's own echo would write them.
      Screen.append(e.Line, drawnLine, e.Line.size() - drawnLine);
      e.Drawn.append(e.Line, drawnLine, e.Line.size() - drawnLine);
      e.DrawnCursor = e.Drawn.size();
      e.CursorRow = Where(e.Drawn.size(), false).Row;
    } else if (!same) {
      Render();
      return;
    }
    MoveTo(e.Prefix.size() + e.Cursor);
  }

  // Whether `text` can go in at the cursor: the line stays within the bound
  // of a line read, and no run of blanks grows beyond the longest one kept.
  [[nodiscard]] bool Fits(std::string_view text) const {
    const std::string& line = Editor.Line;
    if (line.size() + text.size() > MaxLineBytes) {
      return false;
    }
    std::size_t run = 0;
    std::size_t at = Editor.Cursor;
    while (at > 0 && line[at - 1] == ' ' && run <= MaxBlankRun) {
      --at;
      ++run;
    }
    for (const char c : text) {
      run = c == ' ' ? run + 1 : 0;
      if (run > MaxBlankRun) {
        return false;
      }
    }
    for (at = Editor.Cursor; at < line.size() && line[at] == ' ' && run <= MaxBlankRun; ++at) {
      ++run;
    }
    return run <= MaxBlankRun;
  }

  void Insert(std::string_view text) {
    if (!Fits(text)) {
      return;
    }
    Editor.Line.insert(Editor.Cursor, text);
    Editor.Cursor += text.size();
  }

  void Kill(std::size_t from, std::size_t to) {
    if (from == to) {
      return;
    }
    Editor.Killed = Editor.Line.substr(from, to - from);
    Editor.Line.erase(from, to - from);
    Editor.Cursor = from;
  }

  void Erase(std::size_t from, std::size_t to) {
    Editor.Line.erase(from, to - from);
    Editor.Cursor = from;
  }

  // One step through the history: -1 back, +1 forward.
  void WalkHistory(int step) {
    LineEditor& e = Editor;
    if (e.Walk.empty()) {
      if (e.History.empty()) {
        return;
      }
      e.Walk = e.History;
      e.Walk.push_back(e.Line);
      e.WalkAt = e.History.size();
    }
    if ((step < 0 && e.WalkAt == 0) || (step > 0 && e.WalkAt + 1 == e.Walk.size())) {
      return;
    }
    e.Walk[e.WalkAt] = std::move(e.Line);
    e.WalkAt = step < 0 ? e.WalkAt - 1 : e.WalkAt + 1;
    e.Line = e.Walk[e.WalkAt];
    e.Cursor = e.Line.size();
  }

  void Remember() {
    LineEditor& e = Editor;
    e.Walk.clear();
    if (e.Line.empty() || (!e.History.empty() && e.History.back() == e.Line)) {
      return;
    }
    e.History.push_back(e.Line);
    // The latest lines, within a bound of their own: each line may be long.
    constexpr std::size_t KeptLines = 500;
    constexpr std::size_t KeptBytes = std::size_t{256} * 1024;
    std::size_t bytes = 0;
    std::size_t keep = 0;
    for (auto line = e.History.rbegin(); line != e.History.rend() && keep < KeptLines; ++line) {
      bytes += line->size();
      if (bytes > KeptBytes) {
        break;
      }
      ++keep;
    }
    e.History.erase(e.History.begin(), e.History.end() - static_cast<std::ptrdiff_t>(std::max<std::size_t>(keep, 1)));
  }

  // What an escape sequence asks for; nothing for one the editor has no use for.
  void Escape(std::string_view key) {
    LineEditor& e = Editor;
    if (key.size() < 3 || (key[1] != '[' && key[1] != 'O')) {
      return;
    }
    const char final = key.back();
    const std::string_view parameters = key.substr(2, key.size() - 3);
    const std::string_view first = parameters.substr(0, parameters.find(';'));
    switch (final) {
      case 'A':
        WalkHistory(-1);
        break;
      case 'B':
        WalkHistory(+1);
        break;
      case 'C':
        if (e.Cursor < e.Line.size()) {
          e.Cursor = NextBoundary(e.Cursor);
        }
        break;
      case 'D':
        e.Cursor = PreviousBoundary(e.Cursor);
        break;
      case 'H':
        e.Cursor = 0;
        break;
      case 'F':
        e.Cursor = e.Line.size();
        break;
      case '~':
        if (first == "1" || first == "7") {
          e.Cursor = 0;
        } else if (first == "4" || first == "8") {
          e.Cursor = e.Line.size();
        } else if (first == "3" && e.Cursor < e.Line.size()) {
          Erase(e.Cursor, NextBoundary(e.Cursor));
        }
        break;
      default:
        break;
    }
  }

  // One key; false when it ends the line.
  bool Key(std::string_view key, EditResult& result) {
    LineEditor& e = Editor;
    const auto c = static_cast<unsigned char>(key[0]);
    if (c == 0x1B) {
      Escape(key);
      return true;
    }
    if (c >= 0x20 && c != 0x7F) {
      Insert(key);
      return true;
    }
    const auto isBlank = [&](std::size_t at) { return e.Line[at] == ' ' || e.Line[at] == '\t'; };
    switch (c) {
      case '\n':
      case '\r':
        result = EditResult::Line;
        return false;
      case 0x04:  // Ctrl-D
        if (e.Line.empty()) {
          result = EditResult::EndOfInput;
          return false;
        }
        if (e.Cursor < e.Line.size()) {
          Erase(e.Cursor, NextBoundary(e.Cursor));
        }
        break;
      case 0x7F:
      case 0x08:  // Backspace, Ctrl-H
        if (e.Cursor > 0) {
          Erase(PreviousBoundary(e.Cursor), e.Cursor);
        }
        break;
      case 0x01:  // Ctrl-A
        e.Cursor = 0;
        break;
      case 0x05:  // Ctrl-E
        e.Cursor = e.Line.size();
        break;
      case 0x02:  // Ctrl-B
        e.Cursor = PreviousBoundary(e.Cursor);
        break;
      case 0x06:  // Ctrl-F
        if (e.Cursor < e.Line.size()) {
          e.Cursor = NextBoundary(e.Cursor);
        }
        break;
      case 0x10:  // Ctrl-P
        WalkHistory(-1);
        break;
      case 0x0E:  // Ctrl-N
        WalkHistory(+1);
        break;
      case 0x15:  // Ctrl-U: all before the cursor
        Kill(0, e.Cursor);
        break;
      case 0x0B:  // Ctrl-K: all from the cursor on
        Kill(e.Cursor, e.Line.size());
        break;
      case 0x17: {  // Ctrl-W: the blank-separated word before the cursor
        // A blank byte is never part of a longer character in these
        // encodings, so the line can be searched byte by byte.
        std::size_t start = e.Cursor;
        while (start > 0 && isBlank(start - 1)) {
          --start;
        }
        while (start > 0 && !isBlank(start - 1)) {
          --start;
        }
        Kill(start, e.Cursor);
        break;
      }
      case 0x19:  // Ctrl-Y
        Insert(std::string(e.Killed));
        break;
      default:
        // Other control keys mean nothing here; they are not part of the line.
        break;
    }
    return true;
  }
};

}  // namespace

CharacterSpan CharacterAt(std::string_view text, std::size_t pos, const TextEncoding& encoding) {
  return Character(text, pos, FamilyOf(encoding));
}

std::size_t KeyLength(std::string_view bytes, const TextEncoding& encoding) {
  if (bytes.empty()) {
    return 0;
  }
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead == 0x1B) {
    if (bytes.size() < 2) {
      return 0;
    }
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second == 'O') {
      return bytes.size() < 3 ? 0 : 3;
    }
    if (second == '[') {
      // Parameters and intermediates, then the final byte; a sequence
      // that runs on is cut where no key's would.
      constexpr std::size_t Longest = 32;
      for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (Within(c, 0x40, 0x7E) || i + 1 == Longest) {
          return i + 1;
        }
        if (!Within(c, 0x20, 0x3F)) {
          return i;
        }
      }
      return 0;
    }
    // Alt and a printable key: one key; ESC before anything else: ESC alone.
    return Within(second, 0x20, 0x7E) ? 2 : 1;
  }
  if (lead < 0x80) {
    return 1;
  }
  return OneCharacter(bytes, 0, FamilyOf(encoding)).Bytes;
}

void StartLine(LineEditor& editor, std::string_view prefix) {
  editor.Prefix = prefix;
  editor.Line.clear();
  editor.Cursor = 0;
  editor.Walk.clear();
  editor.Drawn = editor.Prefix;
  editor.DrawnCursor = editor.Drawn.size();
  editor.CursorRow = Locate(editor.Drawn, editor.Drawn.size(), FamilyOf(editor.Encoding), editor.Columns, false).Row;
  editor.Active = true;
}

EditResult TakeKeys(LineEditor& editor, std::string& screen, bool complete) {
  Editing editing{editor, FamilyOf(editor.Encoding), screen};
  EditResult result = EditResult::NeedMore;
  std::size_t taken = 0;
  while (taken < editor.Pending.size()) {
    const std::string_view rest = std::string_view(editor.Pending).substr(taken);
    std::size_t length = KeyLength(rest, editor.Encoding);
    if (length == 0) {
      if (!complete) {
        break;
      }
      length = rest.size();
    }
    taken += length;
    if (!editing.Key(rest.substr(0, length), result)) {
      break;
    }
  }
  editor.Pending.erase(0, taken);
  if (result == EditResult::Line) {
    // Drawn as it stands, with the cursor after it.
    editor.Cursor = editor.Line.size();
  }
  editing.Refresh();
  if (result == EditResult::EndOfInput) {
    editor.Active = false;
    return result;
  }
  if (result == EditResult::Line) {
    // On to the next row.
    screen += '\n';
    editing.Remember();
    editor.Active = false;
  }
  return result;
}

void RedrawLine(LineEditor& editor, bool withPrefix, std::string& screen) {
  Editing editing{editor, FamilyOf(editor.Encoding), screen};
  editor.Drawn = editor.Prefix + editor.Line;
  if (withPrefix) {
    screen += '\r';
    screen += editor.Drawn;
  } else {
    screen += editor.Line;
  }
  editor.DrawnCursor = editor.Drawn.size();
  editor.CursorRow = editing.Where(editor.Drawn.size(), false).Row;
  editing.MoveTo(editor.Prefix.size() + editor.Cursor);
}
