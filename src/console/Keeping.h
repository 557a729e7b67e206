// The game kept as it is played (--save, --transcript): what the console
// core calls at each read, pause, clear and write. A save taken up is
// played again from its entries without drawing, and shown from its last
// clear once they are used up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// At the start of the game: the head of a new save is written.
void BeginKeeping();
// The game was played to its end (the ferry): the save is marked so.
void KeptGameEnded();
// Closes the files, however the run ended.
void EndKeeping();

// The saved entries are being played again: nothing is drawn, the text of
// the screen is kept.
bool Replaying();
// The screen's text, in the console's encoding, while replaying.
void KeepScreenText(std::string_view bytes);

// Text of the game for the transcript, in UTF-8; nothing when there is none
// or while replaying.
void TranscribeText(std::string_view text);
// Sends what the transcript holds to its file.
void FlushTranscript();

// ReadLine: the saved line while replaying, nothing otherwise; then the
// line read, to keep.
std::optional<std::string> ReplayedLine();
void KeepLine(const std::string& line);

// Answers are read from whole lines, kept each as it is read.
bool KeepingAnswers();
char KeptAnswerChar();
void DropAnswerLine();

// PauseConsole: true when the pause was one of the saved ones; otherwise,
// once the binding's pause is over, the pause is kept.
bool ReplayedPause();
void KeepPause();

// ClearConsole, once the window is cleared.
void KeepClear();
