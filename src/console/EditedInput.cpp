// The edited input: the terminal's bytes go to the line editor as they
// come, and the line it gives back goes to the console, with its LF, as
// the console reads. The editor touches no terminal; this file does it
// through PosixTerminal.h.
#include "EditedInput.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "ConsoleBackend.h"
#include "LineEditor.h"
#include "PosixTerminal.h"

namespace {

// Lines are edited, with a history, when the player plays at the terminal:
// standard input and output both terminals. Any other input is read as it
// comes.
bool EditLines = false;
// Made on first use: a start that edits nothing pays nothing for it.
LineEditor& Editor() {
  static LineEditor editor;
  return editor;
}
// The edited line with its LF, handed to the console as it reads, and how
// much of it it has taken.
std::string EditedLine;
std::size_t EditedLineTaken = 0;

// How long the rest of a key may take to come: an Escape key alone sends
// no more.
constexpr int KeyRestMilliseconds = 100;

// After a redraw of the window, which ends with the prompt: the line being
// edited after it, the cursor in its place. Nothing at a pause.
void DrawLineBeingEdited() {
  LineEditor& editor = Editor();
  if (!editor.Active) {
    return;
  }
  editor.Columns = TerminalColumns();
  std::string screen;
  RedrawLine(editor, screen);
  // A failed write shows at the editor's next one.
  (void)WriteAll(screen);
}

void WriteEdits(const std::string& screen) {
  if (!WriteAll(screen)) {
    EndOnStreamError("write standard output", errno);
  }
}

// Hands out what was typed ahead and is still unread, a line at a time as
// a terminal's own line mode does, so that a later pause finds its key
// still there; 0 when nothing is.
std::size_t TakeTypedAhead(char* buffer, std::size_t size) {
  std::string& pending = Editor().Pending;
  const std::size_t lineEnd = pending.find('\n');
  const std::size_t count = std::min(size, lineEnd == std::string::npos ? pending.size() : lineEnd + 1);
  std::copy_n(pending.begin(), count, buffer);
  pending.erase(0, count);
  return count;
}

// Reads what comes, after what was typed ahead: the input of a terminal
// without a line editor.
std::size_t ReadAsItComes(char* buffer, std::size_t size) {
  if (const std::size_t count = TakeTypedAhead(buffer, size); count > 0) {
    return count;
  }
  const ssize_t count = ReadSome(buffer, size);
  if (count < 0) {
    EndOnStreamError("read standard input", errno);
  }
  return static_cast<std::size_t>(count);
}

// One line edited at the terminal, into EditedLine with its LF; false at
// end of input. Key mode stays on once the line is read, until a pause
// gives the terminal back or the game ends (every ending gives it back):
// keys typed while the game answers are then not echoed by the terminal
// where the answer is being written, but kept for the next line, which
// shows them.
bool EditOneLine() {
  EditedLine.clear();
  EditedLineTaken = 0;
  LineEditor& editor = Editor();
  if (!KeyModeOn() && !SaveTerminalSettings()) {
    // No settings to edit with: the input as it comes.
    std::array<char, 4096> chunk{};
    const std::size_t count = ReadAsItComes(chunk.data(), chunk.size());
    EditedLine.assign(chunk.data(), count);
    return !EditedLine.empty();
  }
  if (!KeyModeOn()) {
    SetKeyMode(true);
  }
  // The ferry's answer is no command to bring back with Up.
  const bool answer = ReadingTheAnswer();
  const std::vector<std::string> commands = answer ? editor.History : std::vector<std::string>{};
  editor.Columns = TerminalColumns();
  StartLine(editor, answer ? std::span<const std::string_view>{} : CommandWords);
  std::string screen;
  bool timedOut = false;
  for (;;) {
    screen.clear();
    const EditResult result = TakeKeys(editor, screen, timedOut);
    WriteEdits(screen);
    if (result == EditResult::Line) {
      if (answer) {
        editor.History = commands;
      }
      EditedLine = editor.Line + '\n';
      KeepShown(EditedLine);
      return true;
    }
    if (result == EditResult::RedrawScreen) {
      // Ctrl-L: the keys after it are still pending.
      RedrawScreen();
      continue;
    }
    if (result == EditResult::EndOfInput) {
      return false;
    }
    // A key cut short waits a moment for its rest.
    timedOut = !editor.Pending.empty() && !MoreInputWithin(KeyRestMilliseconds);
    if (timedOut) {
      continue;
    }
    std::array<char, 4096> chunk{};
    const ssize_t count = ReadSome(chunk.data(), chunk.size());
    if (count < 0) {
      EndOnStreamError("read standard input", errno);
    }
    if (count == 0) {
      editor.Active = false;
      return false;
    }
    editor.Pending.append(chunk.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace

void SetUpEditedInput(bool edit, const TextEncoding& encoding, const TerminalStrings& strings) {
  EditLines = edit;
  // The pause reads whole keys in the encoding even where no line is edited.
  Editor().Encoding = encoding;
  if (EditLines) {
    Editor().Controls = {strings.Up, strings.ClearToEnd};
    OnRedrawDrawLine(DrawLineBeingEdited);
  }
}

std::size_t ReadInputLine(char* buffer, std::size_t size) {
  if (!EditLines) {
    return ReadAsItComes(buffer, size);
  }
  if (EditedLineTaken == EditedLine.size() && !EditOneLine()) {
    return 0;
  }
  const std::size_t count = std::min(size, EditedLine.size() - EditedLineTaken);
  std::copy_n(EditedLine.begin() + static_cast<std::ptrdiff_t>(EditedLineTaken), count, buffer);
  EditedLineTaken += count;
  return count;
}

bool TakeOneKey() {
  SetKeyMode(true);
  LineEditor& editor = Editor();
  ssize_t count = 1;
  int error = 0;
  bool timedOut = false;
  for (;;) {
    if (!editor.Pending.empty()) {
      std::size_t length = KeyLength(editor.Pending, editor.Encoding);
      if (length == 0 && timedOut) {
        length = editor.Pending.size();
      }
      if (length > 0) {
        LastPauseKey = editor.Pending.substr(0, length);
        editor.Pending.erase(0, length);
        break;
      }
      if (!MoreInputWithin(KeyRestMilliseconds)) {
        timedOut = true;
        continue;
      }
    }
    std::array<char, 256> chunk{};
    count = ReadSome(chunk.data(), chunk.size());
    if (count <= 0) {
      error = errno;
      break;
    }
    editor.Pending.append(chunk.data(), static_cast<std::size_t>(count));
  }
  SetKeyMode(false);
  if (count < 0) {
    EndOnStreamError("read standard input", error);
  }
  return count > 0;
}
