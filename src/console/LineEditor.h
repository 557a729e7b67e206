// Line editing at a terminal, as pure bookkeeping: the bytes the player
// types go in; the line, its cursor, the history and the bytes that show
// them on the terminal come out. No terminal is touched here, so every key
// can be tested with strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Console.h"

// The terminal's own strings for moving about; empty where it has none.
struct EditorControls {
  std::string Up;          // cuu1: one row up, same column
  std::string ClearToEnd;  // ed: empty the screen from the cursor on
};

struct LineEditor {
  TextEncoding Encoding = TextEncoding::Utf8;
  EditorControls Controls;
  int Columns = 80;
  // Bytes read from the terminal and not yet taken as keys: the rest of a
  // key still on its way, or keys typed ahead of the next read.
  std::string Pending;
  // What the screen shows on the line's first row before it (the prompt).
  std::string Prefix;
  std::string Line;
  std::size_t Cursor = 0;  // a byte offset in Line, at a character's start
  // The lines read in this game, oldest first, without empty lines and
  // without a line repeated right after itself.
  std::vector<std::string> History;
  // While walking the history: a copy of it with the line that was being
  // typed last, each as edited so far, and the one shown.
  std::vector<std::string> Walk;
  std::size_t WalkAt = 0;
  // The text Ctrl-U, Ctrl-K or Ctrl-W took last, for Ctrl-Y.
  std::string Killed;
  // The screen as drawn: Prefix and Line as they were, where in them the
  // terminal's cursor is, and on which row (0: the prefix's first row).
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
};

// A new, empty line after `prefix`, the text on the cursor's row before
// it, with the terminal's cursor right after that text.
void StartLine(LineEditor& editor, std::string_view prefix);

// Takes the pending keys, up to the end of the line, and appends to
// `screen` what shows their effect. A key whose bytes have not all arrived
// stays pending, unless `complete` says that no more are coming: then the
// bytes are taken as they are.
EditResult TakeKeys(LineEditor& editor, std::string& screen, bool complete = false);

// The line drawn again on a screen that shows the prefix and nothing after
// it, with the cursor there (`withPrefix` false), or on an empty row with
// the cursor at its start (`withPrefix` true): after a redraw of the window.
void RedrawLine(LineEditor& editor, bool withPrefix, std::string& screen);

// The byte count of the first key in `bytes`: an escape sequence, one
// character in `encoding`, or one byte; 0 when it has not all arrived.
std::size_t KeyLength(std::string_view bytes, const TextEncoding& encoding);

// The columns a character takes on a terminal (0, 1 or 2), and its byte
// count, for the character at `pos` in `text`.
struct CharacterSpan {
  std::size_t Bytes;
  int Width;
};
CharacterSpan CharacterAt(std::string_view text, std::size_t pos, const TextEncoding& encoding);
