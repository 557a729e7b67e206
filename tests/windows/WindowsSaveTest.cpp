// --save on Windows, with the interpreter that marks each pause and clear:
// a game stopped by the end of its input or killed, and taken up, shows
// the text since its last clear, the interpreter's pauses in it included,
// and plays on as the same game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/TranscriptFiles.h"
#include "windows/ChildProcess.h"

namespace {

std::string WindowsPath(const char* path) { return std::filesystem::absolute(path).string(); }

const std::string Game = WindowsPath(NINEROOMS_EXECUTABLE);
const std::string MarkingInterpreter = WindowsPath(NINEROOMS_MARKING_INTERPRETER);

ChildRun Play(std::vector<std::string> arguments, const std::vector<InputStep>& steps, int timeLimit = 60) {
  ChildOptions options;
  options.Arguments = std::move(arguments);
  options.Environment = {"COMSPEC=" + MarkingInterpreter};
  options.TimeLimitSeconds = timeLimit;
  return RunChild(Game, steps, options);
}

std::string SinceLastClear(const std::string& output) {
  const std::string mark = "[clear]\r\n";
  const std::size_t clear = output.rfind(mark);
  return clear == std::string::npos ? output : output.substr(clear + mark.size());
}

std::string Contents(const std::filesystem::path& path) {
  return std::filesystem::exists(path) ? ReadWholeFile(path) : "<no file>";
}

TEST(WindowsSave, AGameTakenUpPlaysOnAsTheSameGame) {
  const std::filesystem::path folder = std::filesystem::current_path() / "windows-save";
  std::filesystem::create_directories(folder);
  for (const char* name : {"fight-won", "death-prompt-answers", "whole-session"}) {
    const Transcript transcript = LoadTranscript(name);
    const std::string seed = std::to_string(transcript.Seed);
    const std::string wholeSave = (folder / "whole.save").string();
    std::filesystem::remove(wholeSave);
    const ChildRun whole = Play({"--seed", seed, "--save", wholeSave}, {{"", transcript.Input}});
    const std::size_t lines =
        static_cast<std::size_t>(std::count(transcript.Input.begin(), transcript.Input.end(), '\n'));
    // Each interpreter a pause or a clear starts costs wine a process:
    // three points of each game, at a command, a pause or the ferry's
    // question as they fall.
    for (const std::size_t cut : {lines / 4, lines / 2, 3 * lines / 4}) {
      // Killed too once in each short game, halfway through, once it has
      // shown what the end of its input shows there: every line read.
      std::vector<bool> ways = {false};
      if (lines < 30 && cut == lines / 2) {
        ways.push_back(true);
      }
      std::string stoppedOutput;
      for (const bool killed : ways) {
        SCOPED_TRACE(std::string(name) + " stopped after line " + std::to_string(cut) + (killed ? ", killed" : ""));
        const auto [head, rest] = CutAfterLines(transcript.Input, cut);
        const std::string save = (folder / "part.save").string();
        std::filesystem::remove(save);
        // Killed: the input stays open, waiting for a text that never
        // comes, until the time limit ends the process.
        std::vector<InputStep> steps = {{"", head}};
        if (killed) {
          steps.push_back({"never shown", ""});
        }
        const ChildRun first = Play({"--seed", seed, "--save", save}, steps, killed ? 8 : 60);
        EXPECT_EQ(first.TimedOut, killed);
        if (killed) {
          ASSERT_EQ(first.Output, stoppedOutput) << "killed before it had read every line";
        } else {
          stoppedOutput = first.Output;
        }
        if (Contents(save).ends_with("\nend\n")) {
          break;
        }
        const ChildRun second = Play({"--save", save}, {{"", rest}});
        ASSERT_TRUE(whole.Output.starts_with(first.Output));
        EXPECT_EQ(second.Output, SinceLastClear(first.Output) + whole.Output.substr(first.Output.size()));
        EXPECT_EQ(Contents(save), Contents(wholeSave));
        EXPECT_EQ(second.ExitCode, 0U);
      }
    }
  }
  std::filesystem::remove_all(folder);
}

// A save written at a pipe on Linux, as it stands in the file, is taken up
// on Windows to the same screen.
TEST(WindowsSave, TakesUpASaveWrittenElsewhere) {
  const std::filesystem::path folder = std::filesystem::current_path() / "windows-save-elsewhere";
  std::filesystem::create_directories(folder);
  const std::string save = (folder / "game.save").string();
  {
    std::FILE* file = std::fopen(save.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string text = "ninerooms-save 1\nseed 282\nline e\nline fight\nnokey\nnokey\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  const ChildRun whole = Play({"--seed", "282"}, {{"", "e\nfight\n"}});
  const ChildRun taken = Play({"--save", save}, {});
  EXPECT_EQ(taken.Output, SinceLastClear(whole.Output));
  EXPECT_EQ(taken.ExitCode, 0U);
  std::filesystem::remove_all(folder);
}

}  // namespace
