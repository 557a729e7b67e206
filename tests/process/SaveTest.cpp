// --save and --transcript at a pipe: a game stopped anywhere and taken up
// plays on as the same game, shown from its last clear; a file the game
// cannot take is refused and left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "process/RunProgram.h"
#include "support/ExpectedText.h"
#include "support/TranscriptFiles.h"

namespace fs = std::filesystem;

namespace {

const std::string Game = NINEROOMS_EXECUTABLE;
const std::vector<std::string> Utf8Locale = {"LANG=C.UTF-8"};

// A folder of the test's own, gone after it.
class Scratch {
 public:
  Scratch() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() / ("ninerooms-save-" + std::to_string(getpid()) + "-" + AsTestName(test->name()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::string Contents(const std::string& path) { return fs::exists(path) ? ReadWholeFile(path) : "<no file>"; }

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

ProgramRun Play(std::vector<std::string> arguments, const std::string& input,
                const std::vector<std::string>& environment = Utf8Locale) {
  arguments.insert(arguments.begin(), Game);
  return RunProgram(arguments, environment, input);
}

// What a pipe shows since the game last cleared its window: after the last
// form feed.
std::string SinceLastClear(const std::string& output) {
  const std::size_t clear = output.rfind('\f');
  return clear == std::string::npos ? output : output.substr(clear + 1);
}

std::size_t LineCount(const std::string& input) {
  std::size_t count = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
  return !input.empty() && input.back() != '\n' ? count + 1 : count;
}

// Every transcript, stopped by the end of its input after each of its
// lines and taken up with the rest: the second run shows the window as the
// first left it, then exactly what the unstopped game shows from there;
// the save and the transcript end up as the unstopped game's.
TEST(Save, AGameTakenUpAfterAnyLinePlaysOnAsTheSameGame) {
  for (const std::string& name : TranscriptNames()) {
    const Transcript transcript = LoadTranscript(name);
    const Scratch folder;
    const std::string seed = std::to_string(transcript.Seed);
    const ProgramRun whole =
        Play({"--seed", seed, "--save", folder / "whole.save", "--transcript", folder / "whole.txt"}, transcript.Input);
    ASSERT_EQ(whole.Output, AsWrittenToAPipe(transcript.Expected)) << name;
    const std::size_t lines = LineCount(transcript.Input);
    // Every line of the short games, every fifth of the long session.
    const std::size_t step = lines > 40 ? 5 : 1;
    for (std::size_t cut = 0; cut <= lines; cut += step) {
      SCOPED_TRACE(name + " stopped after line " + std::to_string(cut));
      const auto [head, rest] = CutAfterLines(transcript.Input, cut);
      const std::string save = folder / "part.save";
      const std::string text = folder / "part.txt";
      fs::remove(save);
      fs::remove(text);
      const ProgramRun first = Play({"--seed", seed, "--save", save, "--transcript", text}, head);
      if (Contents(save).ends_with("\nend\n")) {
        // The game was over before the rest: there is nothing to take up.
        break;
      }
      const ProgramRun second = Play({"--save", save, "--transcript", text}, rest);
      ASSERT_TRUE(whole.Output.starts_with(first.Output));
      EXPECT_EQ(second.Output, SinceLastClear(first.Output) + whole.Output.substr(first.Output.size()));
      EXPECT_EQ(Contents(save), Contents(folder / "whole.save"));
      EXPECT_EQ(Contents(text), Contents(folder / "whole.txt"));
      EXPECT_EQ(first.ExitStatus, 0);
      EXPECT_EQ(second.ExitStatus, 0);
      EXPECT_EQ(first.Errors + second.Errors, "");
    }
  }
}

// Ended by a signal while it waits in a pipe, the game has kept every line
// it read, and takes up from there as after the end of its input.
TEST(Save, AGameKilledInAPipeIsTakenUpWhereItWaited) {
  const Transcript transcript = LoadTranscript("whole-session");
  const auto [head, rest] = CutAfterLines(transcript.Input, 40);
  const std::string seed = std::to_string(transcript.Seed);
  for (const char* signal : {"INT", "TERM", "KILL"}) {
    SCOPED_TRACE(signal);
    const Scratch folder;
    const ProgramRun stopped = Play({"--seed", seed, "--save", folder / "stopped.save"}, head);
    Write(folder / "head.in", head);
    // The game reads its lines from a FIFO held open, so it waits for more
    // once they are read: it is killed there, as soon as the save holds 40
    // lines. A shell starts a job in the background with Ctrl-C ignored.
    std::string script = "cd '";
    script += folder.Path().string();
    script += "' && mkfifo in && { env --default-signal=INT '";
    script += Game;
    script += "' --seed ";
    script += seed;
    script +=
        " --save killed.save < in > /dev/null & } && exec 3> in && cat head.in >&3 && "
        "n=0; while [ \"$(grep -c -e '^line' -e '^answer' killed.save)\" -lt 40 ] && [ $n -lt 500 ]; do "
        "sleep 0.01; n=$((n+1)); done; sleep 0.2; kill -";
    script += signal;
    script += " $!; wait $!; echo $?";
    const ProgramRun killer = RunProgram({"/bin/sh", "-c", script}, Utf8Locale, "");
    EXPECT_NE(killer.Output, "0\n") << "the game ended on its own";
    EXPECT_EQ(Contents(folder / "killed.save"), Contents(folder / "stopped.save"));
    const ProgramRun taken = Play({"--save", folder / "killed.save"}, rest);
    const ProgramRun whole = Play({"--seed", seed}, transcript.Input);
    EXPECT_EQ(taken.Output, SinceLastClear(stopped.Output) + whole.Output.substr(stopped.Output.size()));
    EXPECT_EQ(taken.ExitStatus, 0);
  }
}

// A process ended while it wrote an entry leaves that entry cut short: it
// is dropped, and the game goes on from the entries before it.
TEST(Save, AnEntryCutShortIsDroppedAndTheGameGoesOn) {
  const Scratch folder;
  const std::string save = folder / "game.save";
  const ProgramRun first = Play({"--seed", "7", "--save", save}, "e\nn\n");
  const std::string kept = Contents(save);
  Write(save, kept + "line fig");
  const ProgramRun second = Play({"--save", save}, "w\n");
  const ProgramRun whole = Play({"--seed", "7"}, "e\nn\nw\n");
  EXPECT_EQ(second.Output, SinceLastClear(first.Output) + whole.Output.substr(first.Output.size()));
  EXPECT_EQ(Contents(save), kept + "line w\n");
}

TEST(Save, ANewOrEndedFileStartsTheGameOfTheSeedGiven) {
  const Scratch folder;
  const std::string save = folder / "game.save";
  const ProgramRun plain = Play({"--seed", "99"}, "quit\ny\n");
  for (const char* before : {"<none>", "", "ninerooms-save 1\nseed 5\nline quit\nanswer y\nnokey\nend\n"}) {
    SCOPED_TRACE(before);
    fs::remove(save);
    if (std::string(before) != "<none>") {
      Write(save, before);
    }
    const ProgramRun run = Play({"--seed", "99", "--save", save}, "quit\ny\n");
    EXPECT_EQ(run.Output, plain.Output);
    EXPECT_EQ(Contents(save), "ninerooms-save 1\nseed 99\nline quit\nanswer y\nnokey\nend\n");
    EXPECT_EQ(run.ExitStatus, 0);
  }
}

// Each file the game cannot take, refused before anything is played with
// one line on standard error, and left byte for byte as it was.
TEST(Save, RefusesAFileItCannotTakeAndLeavesItAsItWas) {
  const std::string unfinished = "ninerooms-save 1\nseed 7\nline e\n";
  const struct {
    const char* Name;
    std::string Before;  // the file's bytes; "<dir>" for a folder
    std::vector<std::string> Arguments;
    int Status;
    std::string Errors;
    std::string Environment = "LANG=C.UTF-8";
  } rows[] = {
      {"not a save", "e\nfight\n", {}, 1, "ninerooms: 'F' is not a save file of ninerooms\n"},
      {"a save's head alone, cut short", "ninerooms-sa", {}, 1, "ninerooms: 'F' is not a save file of ninerooms\n"},
      {"another version",
       "ninerooms-save 2\nseed 7\n",
       {},
       1,
       "ninerooms: 'F' is a save of format version 2; this ninerooms reads version 1\n"},
      {"a line that is no entry",
       unfinished + "jump\n",
       {},
       1,
       "ninerooms: the save file 'F': line 4 is not an entry of a save\n"},
      {"a bad escape",
       unfinished + "line \\q\n",
       {},
       1,
       "ninerooms: the save file 'F': line 4 is not an entry of a save\n"},
      {"no seed",
       "ninerooms-save 1\nline e\n",
       {},
       1,
       "ninerooms: the save file 'F': line 2 is not an entry of a save\n"},
      {"an entry after the end",
       "ninerooms-save 1\nseed 7\nline quit\nanswer y\nnokey\nend\nline e\n",
       {},
       1,
       "ninerooms: the save file 'F' does not fit the game at line 7\n"},
      {"an end in the middle of a fight",
       "ninerooms-save 1\nseed 6\nline n\nline e\nline fight\nend\n",
       {},
       1,
       "ninerooms: the save file 'F' does not fit the game at line 6\n"},
      {"an end after a revival",
       "ninerooms-save 1\nseed 7\nline quit\nanswer xn\nnokey\nend\n",
       {},
       1,
       "ninerooms: the save file 'F' does not fit the game at line 6\n"},
      {"a pause where the game reads a line",
       "ninerooms-save 1\nseed 7\nnokey\n",
       {},
       1,
       "ninerooms: the save file 'F' does not fit the game at line 3\n"},
      {"an answer where the game reads a command",
       "ninerooms-save 1\nseed 7\nanswer y\n",
       {},
       1,
       "ninerooms: the save file 'F' does not fit the game at line 3\n"},
      {"entries after the game has ended",
       "ninerooms-save 1\nseed 7\nline quit\nanswer y\nnokey\nline e\n",
       {},
       1,
       "ninerooms: the save file 'F' does not fit the game at line 6\n"},
      {"a seed for an unfinished game",
       unfinished,
       {"--seed", "3"},
       2,
       "ninerooms: --seed cannot choose the game: 'F' holds a game that has not ended\nTry 'ninerooms --help'.\n"},
      {"in Chinese", "e\n", {}, 1, "ninerooms: 'F' 不是 ninerooms 的存檔\n", "LANG=zh_TW.UTF-8"},
      {"a folder", "<dir>", {}, 1, "ninerooms: cannot read the save file 'F': Is a directory\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const Scratch folder;
    const std::string file = folder / "F";
    if (row.Before == "<dir>") {
      fs::create_directory(file);
    } else {
      Write(file, row.Before);
    }
    std::vector<std::string> arguments = row.Arguments;
    arguments.insert(arguments.end(), {"--save", file});
    const ProgramRun run = Play(arguments, "quit\ny\n", {row.Environment});
    std::string errors = row.Errors;
    errors.replace(errors.find("'F'"), 3, "'" + file + "'");
    EXPECT_EQ(run.Errors, errors);
    EXPECT_EQ(run.ExitStatus, row.Status);
    EXPECT_EQ(run.Output, "");
    if (row.Before != "<dir>") {
      EXPECT_EQ(Contents(file), row.Before);
    }
  }
}

// A save or a transcript that cannot be written is refused before the game
// starts; an unfinished save that cannot be written stays as it was.
TEST(Save, RefusesAFileItCannotWrite) {
  const Scratch folder;
  const std::string missing = folder / "no-such-folder/F";
  const ProgramRun noFolder = Play({"--save", missing}, "quit\ny\n");
  EXPECT_EQ(noFolder.Errors, "ninerooms: cannot write the save file '" + missing + "': No such file or directory\n");
  EXPECT_EQ(noFolder.ExitStatus, 1);
  EXPECT_EQ(noFolder.Output, "");
  const ProgramRun noTranscript = Play({"--transcript", missing}, "quit\ny\n");
  EXPECT_EQ(noTranscript.Errors,
            "ninerooms: cannot write the transcript '" + missing + "': No such file or directory\n");
  EXPECT_EQ(noTranscript.ExitStatus, 1);
  const std::string readOnly = folder / "read-only.save";
  const std::string unfinished = "ninerooms-save 1\nseed 7\nline e\n";
  Write(readOnly, unfinished);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::vector<std::string> command = {Game, "--save", readOnly};
  if (geteuid() == 0) {
    // Root may write any file: the game runs as nobody, who may read this
    // one but not write it (setpriv, from util-linux). A copy of the game
    // beside it, as the build tree may lie where nobody cannot reach.
    fs::permissions(folder.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string copy = folder / "ninerooms";
    fs::copy_file(Game, copy);
    fs::permissions(copy, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy, "--save", readOnly};
  }
  const ProgramRun run = RunProgram(command, Utf8Locale, "w\n");
  EXPECT_EQ(run.Errors, "ninerooms: cannot write the save file '" + readOnly + "': Permission denied\n");
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Output, "");
  EXPECT_EQ(Contents(readOnly), unfinished);
}

// Every typed byte is kept: a line with a CR, a backslash, bytes that are
// not UTF-8 and a blank at its end plays again as it was read.
TEST(Save, AnyBytesOfALineAreKeptAndPlayAgain) {
  const Scratch folder;
  const std::string save = folder / "game.save";
  const std::string lines = std::string("get \\\xff\xfe \x1b[A\r\r\ne \n") + "g x\t\xe4\xb8\x81\n";
  const ProgramRun first = Play({"--seed", "7", "--save", save}, lines);
  EXPECT_EQ(Contents(save),
            "ninerooms-save 1\nseed 7\nline get \\\\\\xFF\\xFE \\x1B[A\\x0D\nline e\\x20\nline g x\\x09丁\n");
  const ProgramRun second = Play({"--save", save}, "");
  EXPECT_EQ(second.Output, SinceLastClear(first.Output));
}

// Without --save and --transcript the game writes no file anywhere: its
// folder stays empty.
TEST(Save, WithoutTheOptionsNothingIsWritten) {
  const Scratch folder;
  const std::string script = "cd '" + folder.Path().string() + "' && '" + Game + "' --seed 7";
  const ProgramRun run =
      RunProgram({"/bin/sh", "-c", script}, {"LANG=C.UTF-8", "HOME=" + folder.Path().string()}, "e\nfight\nquit\ny\n");
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

// The transcript of a game with every event: the text of every screen in
// order, each clear a rule of its own, and each line the player typed right
// after the prompt it answered.
TEST(Transcript, HoldsEveryLineOfTheGameInOrder) {
  const Transcript transcript = LoadTranscript("whole-session");
  const Scratch folder;
  const ProgramRun run =
      Play({"--seed", std::to_string(transcript.Seed), "--transcript", folder / "game.txt"}, transcript.Input);
  ASSERT_EQ(run.ExitStatus, 0);
  const std::vector<std::string> typed = LinesOf(transcript.Input);
  const std::vector<std::string> written = LinesOf(Contents(folder / "game.txt"));
  std::string shown;
  std::size_t next = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const bool afterPrompt = i > 0 && (written[i - 1] == CommandPrompt || written[i - 1] == DeathPrompt);
    if (afterPrompt && next < typed.size() && written[i] == typed[next]) {
      ++next;
    } else if (written[i] == "────────────────────────────────────────\n") {
      shown += "\f";
    } else {
      shown += written[i];
    }
  }
  EXPECT_EQ(next, typed.size()) << "a typed line is missing or out of place";
  EXPECT_EQ(shown, run.Output);
  EXPECT_NE(run.Output.find(Ferry), std::string::npos);
}

}  // namespace
