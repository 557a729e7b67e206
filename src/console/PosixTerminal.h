// The terminal a POSIX game plays at: its settings and key mode, the
// alternate screen, the signals that must give the terminal back, the text
// kept for a redraw, and the reads that wake up for one. Everything a
// signal handler touches lives in PosixTerminal.cpp alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "Terminfo.h"

// Once, at start: the terminal's strings when the output is one, and its
// signals caught when the input is one.
void SetUpTerminal(bool inputIsTerminal, bool outputIsTerminal);
// The strings of the output's terminal; all empty for any other output.
const TerminalStrings& TerminalStringsInUse();
// Called after the window is drawn again, to draw the line being edited
// after the prompt; nothing when no line is edited.
void OnRedrawDrawLine(void (*drawLine)());

// The game's output: held until the game first waits for the player when
// it plays in the alternate screen, then written and kept for a redraw.
// False, with errno, when it cannot be written.
bool WriteToTerminal(std::string_view bytes);
// Bytes written now, as they are, waiting for room when the output is
// non-blocking; false, with errno, when they cannot be.
bool WriteAll(std::string_view bytes);
// Kept for a redraw as the window shows it: a line the editor has read.
void KeepShown(std::string_view bytes);
// The game waits for the player from here on (its first read, pause or
// clear): into the alternate screen, with what it has written so far.
void StartInteracting();
// The window emptied with the terminal's own clear (the caller writes it).
void ForgetShown();

// One read of standard input: the byte count, 0 at its end, -1 with errno.
// A redraw that falls due while it waits is made first.
ssize_t ReadSome(char* buffer, std::size_t size);
// Whether more input comes within `milliseconds` (the rest of a key).
bool MoreInputWithin(int milliseconds);

// Key mode: every key as it is typed, unechoed, the signal keys still
// signals. The player's settings are saved when it starts from them.
bool KeyModeOn();
bool SaveTerminalSettings();
void SetKeyMode(bool on);
int TerminalColumns();

// The window drawn again: cleared, the latest of the text since the last
// clear, as much as it holds, then the line being edited with its cursor.
// After `fg`, a resize, and for Ctrl-L. Nothing at a terminal that cannot
// clear.
void RedrawScreen();

// The player's settings and the shell's screen back, and what was held
// written, when the game ends.
void GiveTheTerminalBack();
