// Line editing at a terminal, as pure bookkeeping: the bytes the player
// types go in; the line, its cursor, the history and the bytes that show
// them on the terminal come out. No terminal is touched here, so every key
// can be tested with strings.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Console.h"

// The terminal's own strings for moving about; empty where it has none.
struct EditorControls {
  std::string Up;          // cuu1: one row up, same column
  std::string ClearToEnd;  // ed: empty the screen from the cursor on
};

// What Tab completes a command line to: each command as the player types
// it whole (the short forms and the bare `get` are left out, so that `g`
// and `ge` complete to `get coins`).
inline constexpr std::array<std::string_view, 9> CommandWords = {"e",     "w",    "s",    "n",   "get coins",
                                                                 "fight", "flee", "drop", "quit"};

struct LineEditor {
  TextEncoding Encoding = TextEncoding::Utf8;
  EditorControls Controls;
  int Columns = 80;
  // Bytes read from the terminal and not yet taken as keys: the rest of a
  // key still on its way, or keys typed ahead of the next read.
  std::string Pending;
  // The line starts a row of its own: every prompt of the game is a whole
  // line.
  std::string Line;
  std::size_t Cursor = 0;  // a byte offset in Line, at a character's start
  // What Tab completes this line to; none for the ferry's answer.
  std::span<const std::string_view> Words;
  // The key before was a Tab that found more than one word: the next Tab
  // lists them.
  bool TabbedLast = false;
  // The lines read in this game, oldest first, without empty lines and
  // without a line repeated right after itself.
  std::vector<std::string> History;
  // While walking the history: a copy of it with the line that was being
  // typed last, each as edited so far, and the one shown.
  std::vector<std::string> Walk;
  std::size_t WalkAt = 0;
  // The text a key that takes text out (Ctrl-U, Ctrl-K, Ctrl-W, Alt-D,
  // Alt-Backspace) took last, for Ctrl-Y.
  std::string Killed;
  // The screen as drawn: the line's visible form as it was, where in it the
  // terminal's cursor is, and on which row (0: the line's first row).
  std::string Drawn;
  std::size_t DrawnCursor = 0;
  int CursorRow = 0;
  // A line is being edited (between StartLine and its end).
  bool Active = false;
};

enum class EditResult {
  NeedMore,    // every pending key taken; the line goes on
  Line,        // Enter: the line is in LineEditor::Line
  EndOfInput,  // Ctrl-D on an empty line
  // Ctrl-L: the screen is to be drawn again (the text since the last
  // clear, then RedrawLine); the keys after it are still pending.
  RedrawScreen,
};

// A new, empty line at the start of a row, the terminal's cursor there;
// Tab completes it to one of `words`.
void StartLine(LineEditor& editor, std::span<const std::string_view> words = {});

// Takes the pending keys, up to the end of the line, and appends to
// `screen` what shows their effect. A key whose bytes have not all arrived
// stays pending, unless `complete` says that no more are coming: then the
// bytes are taken as they are.
EditResult TakeKeys(LineEditor& editor, std::string& screen, bool complete = false);

// The line drawn again at the start of an empty row, the cursor put in its
// place: after a redraw of the window.
void RedrawLine(LineEditor& editor, std::string& screen);

// The byte count of the first key in `bytes`: an escape sequence, one
// character in `encoding`, or one byte; 0 when it has not all arrived.
std::size_t KeyLength(std::string_view bytes, const TextEncoding& encoding);

// The columns a character takes when a terminal draws its bytes (0, 1 or
// 2), with the marks drawn on it, and its byte count, for the character at
// `pos` in `text`.
struct CharacterSpan {
  std::size_t Bytes;
  int Width;
};
CharacterSpan CharacterAt(std::string_view text, std::size_t pos, const TextEncoding& encoding);

// What the screen shows for `line`: each character the terminal draws as
// itself; a control as ^X; any other character that would draw nothing,
// only a blank, or that the terminal cannot draw, as <U+XXXX>; each byte
// that is no character (ill-formed, or a character cut short) as \xHH. All
// of it can be drawn in every codeset the game writes.
std::string VisibleForm(std::string_view line, const TextEncoding& encoding);
