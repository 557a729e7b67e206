// The line editor's bookkeeping. The screen is drawn with a few bytes only:
// the characters themselves, CR, CR LF, and the terminal's own "up" and
// "clear to the end" where it has them. A move to the left goes to the
// start of the row and writes the row's characters again, so no column
// arithmetic of the terminal's is needed. Where a character falls is
// worked out as terminals do it: a character that does not fit in what is
// left of a row goes to the next one, and a row filled to its last column
// leaves the cursor there until the next character.
//
// What is drawn is the line's visible form (VisibleForm): a character that
// would draw nothing, or nothing but a blank, is written so that the player
// sees it, so the screen never shows a line other than the one the game
// reads. Widths come from utf8proc's tables, kept with each Unicode
// release, for UTF-8 and, after the C library's converter has said which
// character they are, for the other codesets.
#include "LineEditor.h"

#include <iconv.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "ConsoleBackend.h"
#include "TextCodeset.h"

namespace {

// How an encoding builds its characters from bytes.
enum class Family { Utf8, DoubleByte, Gb18030, EucTw };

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
  // Big5, GBK, and the other Chinese codes of lead and trail bytes.
  return Family::DoubleByte;
}

unsigned char ByteAt(std::string_view text, std::size_t pos) { return static_cast<unsigned char>(text[pos]); }

bool Within(unsigned char c, unsigned char first, unsigned char last) { return c >= first && c <= last; }

// The bytes of the character at `pos`: 0 when `text` ends inside it, 1 for
// a byte that starts no character (or one that is not well formed).
std::size_t CharacterBytes(std::string_view text, std::size_t pos, Family family) {
  const unsigned char lead = ByteAt(text, pos);
  const std::size_t left = text.size() - pos;
  if (lead < 0x80) {
    return 1;
  }
  const auto trail = [&](std::size_t offset, unsigned char first, unsigned char last) {
    return offset < left && Within(ByteAt(text, pos + offset), first, last);
  };
  switch (family) {
    case Family::Utf8: {
      // The well-formed sequences only: no overlong form, no surrogate,
      // nothing past U+10FFFF.
      unsigned char secondFirst = 0x80;
      unsigned char secondLast = 0xBF;
      std::size_t length = 0;
      if (Within(lead, 0xC2, 0xDF)) {
        length = 2;
      } else if (Within(lead, 0xE0, 0xEF)) {
        length = 3;
        secondFirst = lead == 0xE0 ? 0xA0 : 0x80;
        secondLast = lead == 0xED ? 0x9F : 0xBF;
      } else if (Within(lead, 0xF0, 0xF4)) {
        length = 4;
        secondFirst = lead == 0xF0 ? 0x90 : 0x80;
        secondLast = lead == 0xF4 ? 0x8F : 0xBF;
      } else {
        return 1;
      }
      for (std::size_t i = 1; i < length; ++i) {
        if (i >= left) {
          return 0;
        }
        if (!trail(i, i == 1 ? secondFirst : 0x80, i == 1 ? secondLast : 0xBF)) {
          return 1;
        }
      }
      return length;
    }
    case Family::EucTw:
      if (lead == 0x8E) {
        if (left < 4) {
          return 0;
        }
        return trail(1, 0xA1, 0xB0) && trail(2, 0xA1, 0xFE) && trail(3, 0xA1, 0xFE) ? 4 : 1;
      }
      break;
    case Family::Gb18030:
      if (Within(lead, 0x81, 0xFE) && trail(1, 0x30, 0x39)) {
        if (left < 4) {
          return 0;
        }
        return trail(2, 0x81, 0xFE) && trail(3, 0x30, 0x39) ? 4 : 1;
      }
      break;
    case Family::DoubleByte:
      break;
  }
  if (!Within(lead, 0x81, 0xFE)) {
    return 1;
  }
  if (left < 2) {
    return 0;
  }
  // A trail byte may be ASCII (Big5's 0x5C, the backslash): it belongs to
  // its lead byte, never to the text around.
  return trail(1, 0x40, 0x7E) || trail(1, 0x80, 0xFE) ? 2 : 1;
}

// One character's bytes of a codeset other than UTF-8, as a code point,
// through the C library's converter.
enum class Decoding { Done, NoForm, NoConverter };
Decoding DecodeOther(std::string_view bytes, const std::string& codeset, char32_t& code) {
  // One converter open at a time: a game writes one codeset.
  static std::string openFor;
  static iconv_t open = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr): iconv's own value
  const auto none = reinterpret_cast<iconv_t>(-1);      // NOLINT(performance-no-int-to-ptr)
  if (openFor != codeset || open == none) {
    if (open != none) {
      iconv_close(open);
    }
    open = iconv_open("UTF-32LE", codeset.c_str());
    openFor = codeset;
  }
  if (open == none) {
    return Decoding::NoConverter;
  }
  (void)iconv(open, nullptr, nullptr, nullptr, nullptr);
  // iconv only reads its input, whatever its type says.
  char* in = const_cast<char*>(bytes.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  std::size_t inLeft = bytes.size();
  std::array<unsigned char, 16> output{};
  char* out = reinterpret_cast<char*>(output.data());  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  std::size_t outLeft = output.size();
  if (iconv(open, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
      output.size() - outLeft != 4) {
    return Decoding::NoForm;
  }
  code = output[0] | (char32_t{output[1]} << 8U) | (char32_t{output[2]} << 16U) | (char32_t{output[3]} << 24U);
  return Decoding::Done;
}

// What a character is to the screen.
enum class Kind {
  Drawn,      // drawn by itself, Width columns
  Mark,       // drawn on the character before it, no column of its own
  Control,    // C0 or DEL: shown as ^X
  Invisible,  // draws nothing or only a blank, or cannot be drawn: <U+XXXX>
  Broken,     // no character: \xHH for each byte
};

struct Character {
  std::size_t Bytes = 1;  // 0: cut short by the text's end
  Kind What = Kind::Broken;
  int Width = 0;  // for Drawn
  char32_t Code = 0;
};

// How xterm and tmux draw a code point, from utf8proc's tables. Two
// corrections where both draw otherwise: a spacing mark takes a column,
// and the Hangul vowels and finals after a leading consonant take none.
Kind KindOf(char32_t code, int& width) {
  width = 0;
  if (code < 0x20 || code == 0x7F) {
    return Kind::Control;
  }
  const auto point = static_cast<utf8proc_int32_t>(code);
  switch (utf8proc_category(point)) {
    case UTF8PROC_CATEGORY_CC:  // C1 controls
    case UTF8PROC_CATEGORY_CF:  // format characters: U+200B, U+FEFF, U+00AD...
    case UTF8PROC_CATEGORY_ZL:  // U+2028
    case UTF8PROC_CATEGORY_ZP:  // U+2029
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CN:  // unassigned: a terminal has no glyph for it
      return Kind::Invisible;
    case UTF8PROC_CATEGORY_ZS:
      // A blank that is not the blank the game splits words at.
      if (code != U' ') {
        return Kind::Invisible;
      }
      width = 1;
      return Kind::Drawn;
    case UTF8PROC_CATEGORY_MC:
      width = 1;
      return Kind::Drawn;
    default:
      break;
  }
  if ((code >= 0x1160 && code <= 0x11FF) || (code >= 0xD7B0 && code <= 0xD7FF)) {
    return Kind::Mark;
  }
  width = utf8proc_charwidth(point);
  return width > 0 ? Kind::Drawn : Kind::Mark;
}

// The character at `pos` alone, without the marks that follow it.
Character OneCharacter(std::string_view text, std::size_t pos, Family family, const TextEncoding& encoding) {
  Character c;
  c.Bytes = CharacterBytes(text, pos, family);
  if (c.Bytes == 0) {
    return c;
  }
  const unsigned char lead = ByteAt(text, pos);
  if (lead < 0x80) {
    c.Code = lead;
    c.What = KindOf(c.Code, c.Width);
    return c;
  }
  if (family == Family::Utf8) {
    if (c.Bytes == 1) {
      return c;
    }
    char32_t code = lead & (c.Bytes == 2 ? 0x1FU : c.Bytes == 3 ? 0x0FU : 0x07U);
    for (std::size_t i = 1; i < c.Bytes; ++i) {
      code = (code << 6U) | (ByteAt(text, pos + i) & 0x3FU);
    }
    c.Code = code;
    c.What = KindOf(code, c.Width);
    return c;
  }
  if (c.Bytes == 1) {
    // A lone byte of these codesets is no character either.
    return c;
  }
  switch (DecodeOther(text.substr(pos, c.Bytes), encoding.Name, c.Code)) {
    case Decoding::Done:
      c.What = KindOf(c.Code, c.Width);
      break;
    case Decoding::NoForm:
      c.What = Kind::Broken;
      break;
    case Decoding::NoConverter:
      // Nothing to ask: a full-width character, as these codes mostly hold.
      c.What = Kind::Drawn;
      c.Width = 2;
      break;
  }
  return c;
}

// The character at `pos` with the marks drawn on it, in a text that is all
// there: a mark after a drawn character goes with it; one anywhere else is
// shown on its own.
Character CharacterOf(std::string_view text, std::size_t pos, Family family, const TextEncoding& encoding) {
  Character c = OneCharacter(text, pos, family, encoding);
  if (c.Bytes == 0) {
    // Cut short by the text's end: a byte that starts nothing.
    c.Bytes = 1;
    c.What = Kind::Broken;
    return c;
  }
  if (c.What == Kind::Mark) {
    c.What = Kind::Invisible;
    return c;
  }
  if (c.What != Kind::Drawn) {
    return c;
  }
  while (pos + c.Bytes < text.size()) {
    const Character mark = OneCharacter(text, pos + c.Bytes, family, encoding);
    if (mark.Bytes == 0 || mark.What != Kind::Mark) {
      break;
    }
    c.Bytes += mark.Bytes;
  }
  return c;
}

// Appends the visible form of one character.
void AppendShown(std::string& shown, std::string_view text, std::size_t pos, const Character& c) {
  std::array<char, 16> form{};
  switch (c.What) {
    case Kind::Drawn:
    case Kind::Mark:
      shown.append(text, pos, c.Bytes);
      return;
    case Kind::Control:
      shown += '^';
      shown += c.Code == 0x7F ? '?' : static_cast<char>(c.Code + 0x40);
      return;
    case Kind::Invisible:
      (void)std::snprintf(form.data(), form.size(), "<U+%04X>", static_cast<unsigned>(c.Code));
      shown += form.data();
      return;
    case Kind::Broken:
      for (std::size_t i = 0; i < c.Bytes; ++i) {
        (void)std::snprintf(form.data(), form.size(), "\\x%02X", static_cast<unsigned>(ByteAt(text, pos + i)));
        shown += form.data();
      }
      return;
  }
}

// The visible form of `line`, and where in it the character at `cursor`
// starts.
std::string Shown(std::string_view line, std::size_t cursor, Family family, const TextEncoding& encoding,
                  std::size_t& shownCursor) {
  std::string shown;
  shownCursor = std::string::npos;
  for (std::size_t pos = 0; pos < line.size();) {
    if (pos == cursor) {
      shownCursor = shown.size();
    }
    const Character c = CharacterOf(line, pos, family, encoding);
    AppendShown(shown, line, pos, c);
    pos += c.Bytes;
  }
  if (shownCursor == std::string::npos) {
    shownCursor = shown.size();
  }
  return shown;
}

// Where a place in the drawn text is on the screen, and where its row
// starts in the text.
struct Spot {
  std::size_t RowStart = 0;
  int Row = 0;
  int Column = 0;
};

// The place after the first `index` bytes of `text`, a visible form: with
// `asStart`, where the character at `index` is drawn (on the next row if it
// does not fit); otherwise where the cursor is once those bytes are written
// (in the last column, waiting to wrap, when they fill their row).
Spot Locate(std::string_view text, std::size_t index, Family family, const TextEncoding& encoding, int columns,
            bool asStart) {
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
    const Character c = CharacterOf(text, pos, family, encoding);
    place(c.Width);
    spot.Column += c.Width;
    pos += c.Bytes;
  }
  if (asStart && index < text.size()) {
    place(CharacterOf(text, index, family, encoding).Width);
  }
  return spot;
}

// Word keys: a word is a run of letters, digits and characters beyond
// ASCII; blanks and ASCII punctuation part words.
bool InWord(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || std::isalnum(byte) != 0;
}

struct Editing {
  LineEditor& Editor;
  Family Code;
  std::string& Screen;

  [[nodiscard]] std::size_t NextBoundary(std::size_t pos) const {
    return pos + CharacterOf(Editor.Line, pos, Code, Editor.Encoding).Bytes;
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

  [[nodiscard]] bool WordAt(std::size_t pos) const { return InWord(Editor.Line[pos]); }

  // The end of the word at or after `pos`.
  [[nodiscard]] std::size_t WordEndAfter(std::size_t pos) const {
    const std::string& line = Editor.Line;
    while (pos < line.size() && !WordAt(pos)) {
      pos = NextBoundary(pos);
    }
    while (pos < line.size() && WordAt(pos)) {
      pos = NextBoundary(pos);
    }
    return pos;
  }

  // The start of the word before `pos`.
  [[nodiscard]] std::size_t WordStartBefore(std::size_t pos) const {
    // Found from the line's start, as a trail byte of the double-byte codes
    // may look like ASCII; no word before it: the line's start.
    std::size_t start = 0;
    bool inWord = false;
    for (std::size_t at = 0; at < pos; at = NextBoundary(at)) {
      const bool word = WordAt(at);
      if (word && !inWord) {
        start = at;
      }
      inWord = word;
    }
    return start;
  }

  // The cursor at a character's start: a key may have joined the character
  // before it to what follows (a letter typed before a mark).
  void SnapCursor() {
    std::size_t at = 0;
    while (at < Editor.Cursor) {
      at = NextBoundary(at);
    }
    Editor.Cursor = at;
  }

  void Up(int rows) {
    for (int i = 0; i < rows; ++i) {
      Screen += Editor.Controls.Up;
    }
  }

  [[nodiscard]] Spot Where(std::size_t index, bool asStart) const {
    return Locate(Editor.Drawn, index, Code, Editor.Encoding, Editor.Columns, asStart);
  }

  // The line's visible form, and where its cursor is in it.
  [[nodiscard]] std::string View(std::size_t& target) const {
    return Shown(Editor.Line, Editor.Cursor, Code, Editor.Encoding, target);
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

  // The line written whole from the start of its first row, the rest of
  // what was drawn before wiped, then the cursor put in its place.
  void Render() {
    LineEditor& e = Editor;
    std::size_t target = 0;
    const std::string text = View(target);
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
    MoveTo(target);
  }

  // The line on a new row below, as if nothing had been drawn.
  void DrawAfresh() {
    Screen += "\r\n";
    DrawOnEmptyRow();
  }

  // The line written from the start of an empty row where the cursor is.
  void DrawOnEmptyRow() {
    LineEditor& e = Editor;
    std::size_t target = 0;
    e.Drawn = View(target);
    Screen += e.Drawn;
    e.DrawnCursor = e.Drawn.size();
    e.CursorRow = Where(e.Drawn.size(), false).Row;
    if (target < e.DrawnCursor && (Where(target, true).Row == e.CursorRow || !e.Controls.Up.empty())) {
      MoveTo(target);
    }
  }

  // The screen brought up to date with the line and its cursor.
  void Refresh() {
    LineEditor& e = Editor;
    std::size_t target = 0;
    const std::string text = View(target);
    const bool same = e.Drawn == text;
    const bool appended = !same && e.DrawnCursor == e.Drawn.size() && text.size() > e.Drawn.size() &&
                          text.compare(0, e.Drawn.size(), e.Drawn) == 0;
    if (appended) {
      // Typed at the end: the new characters are all it takes, exactly as a
      // terminal's own echo would write them.
      Screen.append(text, e.Drawn.size());
      e.Drawn = text;
      e.DrawnCursor = e.Drawn.size();
      e.CursorRow = Where(e.Drawn.size(), false).Row;
    } else if (!same) {
      Render();
      return;
    }
    MoveTo(target);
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

  // Tab: the line so far completed to the command words it starts; at a
  // second Tab that could not choose, the words listed below the line.
  void Complete() {
    LineEditor& e = Editor;
    const bool listNow = e.TabbedLast;
    e.TabbedLast = false;
    if (e.Words.empty() || e.Cursor != e.Line.size()) {
      return;
    }
    std::vector<std::string_view> fitting;
    for (const std::string_view word : e.Words) {
      if (word.starts_with(e.Line)) {
        fitting.push_back(word);
      }
    }
    if (fitting.empty()) {
      return;
    }
    // What every fitting word has in common.
    std::size_t common = fitting.front().size();
    for (const std::string_view word : fitting) {
      std::size_t same = 0;
      while (same < common && same < word.size() && word[same] == fitting.front()[same]) {
        ++same;
      }
      common = same;
    }
    if (common > e.Line.size()) {
      Insert(fitting.front().substr(e.Line.size(), common - e.Line.size()));
      return;
    }
    if (fitting.size() == 1) {
      return;
    }
    if (!listNow) {
      e.TabbedLast = true;
      return;
    }
    // The list on the rows below, then the line again under it.
    MoveTo(e.Drawn.size());
    Screen += "\r\n";
    for (std::size_t i = 0; i < fitting.size(); ++i) {
      Screen += i == 0 ? "" : "  ";
      Screen += fitting[i];
    }
    Screen += "\r\n";
    e.Drawn.clear();
    e.DrawnCursor = 0;
    e.CursorRow = 0;
    e.TabbedLast = true;
  }

  // Alt and a key: ESC and the key's own byte.
  void Alt(char key) {
    LineEditor& e = Editor;
    switch (key) {
      case 'b':
      case 'B':
        e.Cursor = WordStartBefore(e.Cursor);
        break;
      case 'f':
      case 'F':
        e.Cursor = WordEndAfter(e.Cursor);
        break;
      case 'd':
      case 'D':
        Kill(e.Cursor, WordEndAfter(e.Cursor));
        break;
      case 0x7F:
      case 0x08:  // Alt-Backspace
        Kill(WordStartBefore(e.Cursor), e.Cursor);
        break;
      default:
        break;
    }
  }

  // What an escape sequence asks for; nothing for one the editor has no use for.
  void Escape(std::string_view key) {
    LineEditor& e = Editor;
    if (key.size() == 2) {
      Alt(key[1]);
      return;
    }
    if (key.size() < 3 || (key[1] != '[' && key[1] != 'O')) {
      return;
    }
    const char final = key.back();
    const std::string_view parameters = key.substr(2, key.size() - 3);
    const std::size_t semicolon = parameters.find(';');
    const std::string_view first = parameters.substr(0, semicolon);
    // Ctrl or Alt with an arrow: xterm's ESC [ 1 ; 5 D, rxvt's ESC O d.
    const std::string_view modifier = semicolon == std::string_view::npos ? "" : parameters.substr(semicolon + 1);
    const bool byWord = modifier == "5" || modifier == "3" || (key[1] == 'O' && (final == 'c' || final == 'd'));
    switch (final) {
      case 'A':
        WalkHistory(-1);
        break;
      case 'B':
        WalkHistory(+1);
        break;
      case 'C':
      case 'c':
        if (byWord) {
          e.Cursor = WordEndAfter(e.Cursor);
        } else if (e.Cursor < e.Line.size() && final == 'C') {
          e.Cursor = NextBoundary(e.Cursor);
        }
        break;
      case 'D':
      case 'd':
        if (byWord) {
          e.Cursor = WordStartBefore(e.Cursor);
        } else if (final == 'D') {
          e.Cursor = PreviousBoundary(e.Cursor);
        }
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

  // One key; false when it ends the line or asks for a redraw.
  bool Key(std::string_view key, EditResult& result) {
    LineEditor& e = Editor;
    const auto c = static_cast<unsigned char>(key[0]);
    if (c != '\t') {
      e.TabbedLast = false;
    }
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
      case 0x0C:  // Ctrl-L
        result = EditResult::RedrawScreen;
        return false;
      case '\t':
        Complete();
        break;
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
  const Family family = FamilyOf(encoding);
  Character c = OneCharacter(text, pos, family, encoding);
  if (c.Bytes == 0) {
    return {1, 1};
  }
  if (c.What == Kind::Mark || c.What == Kind::Control) {
    return {c.Bytes, 0};
  }
  if (c.What == Kind::Broken) {
    return {c.Bytes, 1};
  }
  if (c.What == Kind::Invisible) {
    // Drawn as the terminal draws it, blank or nothing.
    int width = 0;
    if (utf8proc_category(static_cast<utf8proc_int32_t>(c.Code)) == UTF8PROC_CATEGORY_ZS) {
      width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c.Code));
    }
    return {c.Bytes, width};
  }
  const std::size_t start = pos;
  pos += c.Bytes;
  while (pos < text.size()) {
    const Character mark = OneCharacter(text, pos, family, encoding);
    if (mark.Bytes == 0 || mark.What != Kind::Mark) {
      break;
    }
    pos += mark.Bytes;
  }
  return {pos - start, c.Width};
}

std::string VisibleForm(std::string_view line, const TextEncoding& encoding) {
  std::size_t cursor = 0;
  return Shown(line, 0, FamilyOf(encoding), encoding, cursor);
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
      // ESC O and a final byte: a key of the keypad's mode. Anything else
      // after it is a key of its own (Enter after Alt-O).
      if (bytes.size() < 3) {
        return 0;
      }
      return Within(static_cast<unsigned char>(bytes[2]), 0x40, 0x7E) ? 3 : 2;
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
    // Alt and a printable key or Backspace: one key; ESC before anything
    // else: ESC alone.
    return Within(second, 0x20, 0x7F) || second == 0x08 ? 2 : 1;
  }
  if (lead < 0x80) {
    return 1;
  }
  return CharacterBytes(bytes, 0, FamilyOf(encoding));
}

void StartLine(LineEditor& editor, std::span<const std::string_view> words) {
  editor.Line.clear();
  editor.Cursor = 0;
  editor.Words = words;
  editor.TabbedLast = false;
  editor.Walk.clear();
  editor.Drawn.clear();
  editor.DrawnCursor = 0;
  editor.CursorRow = 0;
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
  editing.SnapCursor();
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

void RedrawLine(LineEditor& editor, std::string& screen) {
  Editing editing{editor, FamilyOf(editor.Encoding), screen};
  editing.DrawOnEmptyRow();
}
