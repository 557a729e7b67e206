// What a terminal should show: the game played through the library as a
// player at a terminal plays it, one typed line or one key at a time, with
// the terminal's echo of typed lines. The real executable in tmux must show
// exactly this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"

struct PlayerStep {
  enum Kind { Line, Key };
  Kind What = Line;
  bool Literal = true;  // for a key: Text is the key's characters, not a tmux key name
  std::string Text;     // the typed line (without its Enter), or the key as tmux sends it
};

PlayerStep TypedLine(std::string text);
PlayerStep KeyPress(std::string key, bool literal = true);

// The strings of the pane's terminal description ("screen"), known bytes
// of that entry: the game must write exactly these.
inline constexpr std::string_view EnterAlternate = "\x1b[?1049h";
inline constexpr std::string_view LeaveAlternate = "\x1b[?1049l";
inline constexpr std::string_view ClearScreen = "\x1b[H\x1b[J";

struct ModelScreen {
  std::string Screen;  // the text since the window was last cleared (UTF-8 only)
  // Every byte the terminal gets, with its LF to CR LF: the game in the
  // alternate screen, cleared first, and left when the game ends by itself.
  std::string Bytes;
  bool AtPause = false;        // the game waits for a key
  bool GameOver = false;       // the game ended by itself (the ferry)
  bool AtDeathPrompt = false;  // the last thing shown is the death prompt
  // The game state when the steps ran out.
  std::int64_t Gold = 0;
  std::int16_t EventState = 0;
};

// What a window of `rows` rows shows of `text` (the cursor's row last).
std::string LastRows(const std::string& text, int rows);

// Plays `steps` from a fresh game seeded with `seed` until they run out.
ModelScreen PlayOnModelTerminal(const std::vector<PlayerStep>& steps, std::uint32_t seed,
                                const TextEncoding& encoding = TextEncoding::Utf8);

// The seed the tests give with --seed: 2026-01-01 00:00:00 UTC in seconds.
inline constexpr std::uint32_t PinnedSeed = 1767225600U;
