#include "terminal/TerminalModel.h"

#include <cstring>
#include <stdexcept>

#include "console/ConsoleBackend.h"
#include "game/GameState.h"
#include "support/ExpectedText.h"
#include "support/MemoryConsole.h"

namespace {

struct ModelTerminal {
  const std::vector<PlayerStep>* Steps = nullptr;
  std::size_t Next = 0;
  std::string Output;  // as the game writes it, LF line ends
  bool AtPause = false;
  bool InputEnded = false;  // the steps ran out before the game ended
};

ModelTerminal Model;

// A terminal in canonical mode hands over one line per read, and echoes it
// as it is typed, after whatever the game has written.
std::size_t ReadTypedLine(char* buffer, std::size_t size) {
  FlushOutput();
  if (Model.Next == Model.Steps->size()) {
    Model.InputEnded = true;
    return 0;
  }
  const PlayerStep& step = (*Model.Steps)[Model.Next];
  if (step.What != PlayerStep::Line) {
    throw std::logic_error("a key was pressed where the game reads a line: " + step.Text);
  }
  const std::string line = step.Text + "\n";
  if (line.size() > size) {
    throw std::logic_error("the model types short lines only");
  }
  line.copy(buffer, line.size());
  Model.Output += line;
  ++Model.Next;
  return line.size();
}

// A key the player presses at a pause; false once the steps run out.
bool TakeKey() {
  if (Model.Next == Model.Steps->size()) {
    Model.AtPause = true;
    Model.InputEnded = true;
    return false;
  }
  if ((*Model.Steps)[Model.Next].What != PlayerStep::Key) {
    throw std::logic_error("a line was typed where the game waits for a key: " + (*Model.Steps)[Model.Next].Text);
  }
  ++Model.Next;
  return true;
}

}  // namespace

std::string LastRows(const std::string& text, int rows) {
  std::size_t start = text.size();
  for (int row = 0; row < rows && start != std::string::npos && start > 0; ++row) {
    start = text.rfind('\n', start - 1);
  }
  return start == std::string::npos ? text : text.substr(start + 1);
}

PlayerStep TypedLine(std::string text) { return {PlayerStep::Line, true, std::move(text)}; }
PlayerStep KeyPress(std::string key, bool literal) { return {PlayerStep::Key, literal, std::move(key)}; }

ModelScreen PlayOnModelTerminal(const std::vector<PlayerStep>& steps, std::uint32_t seed,
                                const TextEncoding& encoding) {
  Model = ModelTerminal{};
  Model.Steps = &steps;
  ConsoleBinding binding;
  binding.ReadInput = ReadTypedLine;
  binding.WriteOutput = [](std::string_view bytes) {
    Model.Output.append(bytes);
    return true;
  };
  // As on a terminal: the key request, one key neither echoed nor kept.
  binding.Pause = [] { PauseForKey(TakeKey); };
  binding.Clear = [] { WriteRaw(ClearScreen); };
  binding.Encoding = encoding;

  const int status = PlayFreshGame(binding, seed);
  if (status != 0) {
    throw std::logic_error("the model game ended with status " + std::to_string(status));
  }

  ModelScreen result;
  result.AtPause = Model.AtPause;
  result.GameOver = !Model.InputEnded;
  const std::size_t clear = Model.Output.rfind(ClearScreen);
  result.Screen = clear == std::string::npos ? Model.Output : Model.Output.substr(clear + ClearScreen.size());
  result.AtDeathPrompt =
      Model.Output.size() >= DeathPrompt.size() &&
      Model.Output.compare(Model.Output.size() - DeathPrompt.size(), DeathPrompt.size(), DeathPrompt) == 0;
  result.Bytes = std::string(EnterAlternate) + std::string(ClearScreen);
  for (const char c : Model.Output) {
    if (c == '\n') {
      result.Bytes += '\r';
    }
    result.Bytes += c;
  }
  if (result.GameOver) {
    result.Bytes += LeaveAlternate;
  }
  result.Gold = Gold;
  result.EventState = EventState;
  return result;
}
