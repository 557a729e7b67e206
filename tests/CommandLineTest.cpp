// The program's arguments, run through the library as main runs them:
// argument vector in, exit status and both output streams out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/ConsoleBackend.h"
#include "console/Diagnostics.h"
#include "game/CommandLine.h"
#include "game/GameState.h"
#include "game/Random.h"
#include "game/Version.h"
#include "support/ExpectedText.h"
#include "support/GameSeams.h"
#include "support/MemoryConsole.h"
#include "support/TranscriptFiles.h"

namespace {

struct CommandLineRun {
  int Status = -1;
  std::string Output;
  std::string Error;
  bool ConsoleOpened = false;
};

CommandLineRun RunWith(const std::vector<std::string_view>& arguments, std::string_view input,
                       TextEncoding encoding = TextEncoding::Utf8, Language language = Language::English) {
  CommandLineRun run;
  ResetGameState();
  run.Status = RunCommandLine(
      arguments,
      [&] {
        run.ConsoleOpened = true;
        return MemoryBinding(input, run.Output, encoding);
      },
      [&run](const Diagnostic& line) { run.Error += RenderedDiagnostic(line, Language::English, TextEncoding::Utf8); },
      language);
  PinClock(std::nullopt);
  return run;
}

std::string UsageError(const std::string& problem) { return "ninerooms: " + problem + "\nTry 'ninerooms --help'.\n"; }

const std::string Help = EnglishHelpText();
// The first turn of a life rolls no event, so this plays alike under any seed.
const std::string QuitAtOnce = "quit\ny\n";
const std::string QuitAtOnceOutput = FirstScreen + "[clear]\n" + DeathPrompt + Ferry + "[pause]\n";

TEST(CommandLine, AnswersEachArgumentVector) {
  const struct Row {
    std::vector<std::string_view> Arguments;
    int Status;
    std::string Output;
    std::string Error;
  } rows[] = {
      {{}, 0, QuitAtOnceOutput, ""},
      {{"--help"}, 0, Help, ""},
      {{"-h"}, 0, Help, ""},
      {{"--version"}, 0, "ninerooms " + std::string(ProgramVersion) + "\n", ""},
      // Only the last --seed counts, and --help wins over everything else.
      {{"--seed", "7", "--help"}, 0, Help, ""},
      {{"--version", "--help"}, 0, Help, ""},
      {{"--version", "-h"}, 0, Help, ""},
      {{"--help", "--seed", "x"}, 2, "", UsageError("invalid seed 'x' (a decimal from 0 to 4294967295)")},
      {{"--bogus"}, 2, "", UsageError("unrecognized option '--bogus'")},
      {{"-h=yes"}, 2, "", UsageError("option '-h' doesn't allow an argument")},
      {{"-H"}, 2, "", UsageError("unrecognized option '-H'")},
      {{"-hh"}, 2, "", UsageError("unrecognized option '-hh'")},
      // "--" ends the options; "-" and whatever follows "--" are operands.
      {{"--"}, 0, QuitAtOnceOutput, ""},
      {{"--seed", "7", "--"}, 0, QuitAtOnceOutput, ""},
      {{"--help", "--"}, 0, Help, ""},
      {{"-"}, 2, "", UsageError("extra operand '-'")},
      {{"--", "--help"}, 2, "", UsageError("extra operand '--help'")},
      {{"--", "--"}, 2, "", UsageError("extra operand '--'")},
      {{"--", "-"}, 2, "", UsageError("extra operand '-'")},
      {{"--", "play"}, 2, "", UsageError("extra operand 'play'")},
      {{"---"}, 2, "", UsageError("unrecognized option '---'")},
      // An option's value is taken as it is, "--" too.
      {{"--seed", "--"}, 2, "", UsageError("invalid seed '--' (a decimal from 0 to 4294967295)")},
      {{"--HELP"}, 2, "", UsageError("unrecognized option '--HELP'")},
      {{"--hel"}, 2, "", UsageError("unrecognized option '--hel'")},
      {{"--help=yes"}, 2, "", UsageError("option '--help' doesn't allow an argument")},
      {{"--version="}, 2, "", UsageError("option '--version' doesn't allow an argument")},
      {{"play"}, 2, "", UsageError("extra operand 'play'")},
      {{""}, 2, "", UsageError("extra operand ''")},
      {{"--seed", "1", "extra"}, 2, "", UsageError("extra operand 'extra'")},
      {{"--version", "x"}, 2, "", UsageError("extra operand 'x'")},
      {{"--seed"}, 2, "", UsageError("option '--seed' requires an argument")},
      {{"--seed", "1", "--seed"}, 2, "", UsageError("option '--seed' requires an argument")},
      {{"--seed", ""}, 2, "", UsageError("invalid seed '' (a decimal from 0 to 4294967295)")},
      {{"--seed="}, 2, "", UsageError("invalid seed '' (a decimal from 0 to 4294967295)")},
      {{"--seed", "4294967296"}, 2, "", UsageError("invalid seed '4294967296' (a decimal from 0 to 4294967295)")},
      {{"--seed", "99999999999999999999999"},
       2,
       "",
       UsageError("invalid seed '99999999999999999999999' (a decimal from 0 to 4294967295)")},
      {{"--seed", "-1"}, 2, "", UsageError("invalid seed '-1' (a decimal from 0 to 4294967295)")},
      {{"--seed", "+1"}, 2, "", UsageError("invalid seed '+1' (a decimal from 0 to 4294967295)")},
      {{"--seed", " 1"}, 2, "", UsageError("invalid seed ' 1' (a decimal from 0 to 4294967295)")},
      {{"--seed", "1 "}, 2, "", UsageError("invalid seed '1 ' (a decimal from 0 to 4294967295)")},
      {{"--seed", "0x10"}, 2, "", UsageError("invalid seed '0x10' (a decimal from 0 to 4294967295)")},
      {{"--seed", "1e3"}, 2, "", UsageError("invalid seed '1e3' (a decimal from 0 to 4294967295)")},
      // A control byte in an argument must not break the error's one line.
      {{"--x\ny\x1b"}, 2, "", UsageError("unrecognized option '--x\\x0ay\\x1b'")},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string_view argument : row.Arguments) {
      trace.append("[").append(argument).append("] ");
    }
    SCOPED_TRACE(trace);
    const CommandLineRun run = RunWith(row.Arguments, QuitAtOnce);
    EXPECT_EQ(run.Status, row.Status);
    EXPECT_EQ(run.Output, row.Output);
    EXPECT_EQ(run.Error, row.Error);
    // Nothing of a refused command line reaches the console, not even its encoding choice.
    EXPECT_EQ(run.ConsoleOpened, row.Status != 2);
  }
}

// --seed N plays the game the clock's second N plays, at both ends of the range.
TEST(CommandLine, SeedPlaysTheGameOfThatSecond) {
  const Transcript session = LoadTranscript("whole-session");
  ASSERT_EQ(session.Seed, 1767225600U);
  const struct {
    std::vector<std::string_view> Arguments;
    std::uint32_t Seed;
  } rows[] = {
      {{"--seed", "1767225600"}, 1767225600U},
      {{"--seed=1767225600"}, 1767225600U},
      {{"--seed", "01767225600"}, 1767225600U},
      {{"--seed", "5", "--seed", "1767225600"}, 1767225600U},
      {{"--seed", "0"}, 0U},
      {{"--seed", "4294967295"}, 4294967295U},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Seed);
    const CommandLineRun run = RunWith(row.Arguments, session.Input);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Output, PlayInMemory(session.Input, row.Seed).Output);
    EXPECT_EQ(run.Error, "");
  }
  EXPECT_EQ(RunWith({"--seed", "1767225600"}, session.Input).Output, session.Expected);
  // The three seeds give three different games, so the rows above can tell them apart.
  EXPECT_NE(RunWith({"--seed", "0"}, session.Input).Output, RunWith({"--seed", "4294967295"}, session.Input).Output);
  EXPECT_NE(RunWith({"--seed", "0"}, session.Input).Output, session.Expected);
}

// The usage is in the player's language, as the usage errors are.
TEST(CommandLine, HelpIsInThePlayersLanguage) {
  EXPECT_EQ(RunWith({"--help"}, "", TextEncoding::Utf8, Language::English).Output, EnglishHelpText());
  EXPECT_EQ(RunWith({"-h"}, "", TextEncoding::Utf8, Language::Chinese).Output, HelpText());
  // English is ASCII, the same bytes in any encoding.
  EXPECT_EQ(RunWith({"--help"}, "", TextEncoding::Big5, Language::English).Output, EnglishHelpText());
  EXPECT_NE(HelpText(), EnglishHelpText());
}

TEST(CommandLine, HelpIsWrittenInTheConsolesEncoding) {
  const CommandLineRun run = RunWith({"--help"}, "", TextEncoding::Big5, Language::Chinese);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, InBig5(HelpText()));
  // 用法：ninerooms in Big5.
  EXPECT_EQ(run.Output.substr(0, 15), "\xa5\xce\xaa\x6b\xa1\x47ninerooms");
}

}  // namespace
