// The real executable, run as a shell pipeline runs it.
#include <gtest/gtest.h>

#include "game/Version.h"
#include "process/RunProgram.h"
#include "support/ExpectedText.h"
#include "support/TranscriptFiles.h"

namespace {

// Runs the built executable with a chosen environment and a script as its standard input, then
// checks what it wrote, its exit status and, for huge lines, its peak memory. Expected output is
// put together from shared pieces such as FirstScreen and CommandPrompt, or loaded from a
// transcript. The tests share only constants, so their order does not matter. One transcript is
// played twice over, under a pinned clock and with --seed, which holds both ways of seeding to the
// same output.
const std::vector<std::string> Game = {NINEROOMS_EXECUTABLE};
// Gives English diagnostics and UTF-8 texts, so the literals below compare byte for byte.
const std::vector<std::string> Utf8Locale = {"LANG=C.UTF-8"};

TEST(Process, ShowsTheFirstScreenAndBoardsTheFerry) {
  const ProgramRun run = RunProgram(Game, Utf8Locale, "quit\ny\n");
  EXPECT_EQ(run.Output, FirstScreen + "\f" + DeathPrompt + Ferry + KeyRequest);
  EXPECT_EQ(run.Errors, "");
  EXPECT_EQ(run.ExitStatus, 0);
}

TEST(Process, EndsWithStatusZeroWhenTheInputEnds) {
  const std::string deathPrompt = "\f" + DeathPrompt;
  // An "E" without a line end is still answered as a line. Blank lines at the death prompt add no
  // output, and input that ends there brings no ferry.
  const struct {
    const char* Input;
    std::string Output;
  } cases[] = {
      {"", FirstScreen},
      {"E", FirstScreen + "錯誤的輸入！\n" + CommandPrompt},
      {"quit\n", FirstScreen + deathPrompt},
      {"quit\n  \n\t", FirstScreen + deathPrompt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    const ProgramRun run = RunProgram(Game, Utf8Locale, c.Input);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_FALSE(run.TimedOut);
  }
}

// Only a life's first turn rolls no event, so this plays the same whatever
// the clock says.
const std::string FirstTurnsOnly = "E\nget coins\ng x\nfight\nflee\ndrop\n\nquit\nno\nget\nquit\ny\n";

TEST(Process, PlaysACrLfScriptLikeItsLfTwin) {
  const ProgramRun lf = RunProgram(Game, Utf8Locale, FirstTurnsOnly);
  const ProgramRun crlf = RunProgram(Game, Utf8Locale, WithCrLf(FirstTurnsOnly));
  EXPECT_EQ(crlf.Output, lf.Output);
  // Two runs that both stopped early would also be equal; the revival text shows that the script
  // got past its "no" at the death prompt.
  EXPECT_NE(lf.Output.find(Revival), std::string::npos);
  EXPECT_EQ(lf.ExitStatus, 0);
  EXPECT_EQ(crlf.ExitStatus, 0);
}

TEST(Process, AnswersTenMegabyteLinesAsTheRulesSayInBoundedMemory) {
  constexpr std::size_t TenMegabytes = std::size_t{10} * 1024 * 1024;
  // The tail decides the answer: "get", ten megabytes of spaces and "x" must be answered as "get
  // x", while the same line without the "x" is a bare "get". A line cut off inside the fill would
  // get the wrong one of the two.
  const struct {
    const char* Head;
    char Fill;
    const char* Tail;
    const char* Answer;
  } cases[] = {
      {"", 'a', "\n", "錯誤的輸入！\n"},
      {"get", ' ', "x\n", "你想要撿起什麼？\n"},
      {"get", ' ', "\n", "地上並沒有任何東西。\n"},
      {"g   coins", ' ', "\n", "地上並沒有任何東西。\n"},
      {"get", ' ', "coins x\n", "你想要撿起什麼？\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Head + std::string("...") + c.Tail);
    const ProgramRun run = RunProgram(Game, Utf8Locale, RepeatedInput(c.Head, c.Fill, TenMegabytes, c.Tail));
    std::string expected = FirstScreen;
    // Exactly one answer and one prompt: a long line taken as several commands would add more.
    expected.append(c.Answer).append(CommandPrompt);
    EXPECT_EQ(run.Output, expected);
    EXPECT_EQ(run.ExitStatus, 0);
    // Keeping the whole line would take 10240 KiB for its bytes alone, which the output cannot
    // show.
    EXPECT_LT(run.PeakRssKiB, NINEROOMS_PEAK_LIMIT_KIB);
  }
}

// The second byte of the first Big5 character is 0x5C, an ASCII backslash, and must come out
// unescaped.
TEST(Process, Big5LocaleWritesBig5) {
  const ProgramRun run = RunProgram(Game, {"LANG=zh_TW.Big5"}, "quit\ny\n");
  // "擺渡人拉拉：抱抱！" and the key request "請按任意鍵繼續……".
  EXPECT_NE(run.Output.find("\xc2\x5c\xb4\xe7\xa4\x48\xa9\xd4\xa9\xd4\xa1\x47\xa9\xea\xa9\xea\xa1\x49\n"),
            std::string::npos);
  // Nine characters of two bytes each and the line end make 19 bytes, so nothing may follow the
  // key request.
  EXPECT_EQ(run.Output.substr(run.Output.size() - 19),
            "\xbd\xd0\xab\xf6\xa5\xf4\xb7\x4e\xc1\xe4\xc4\x7e\xc4\xf2\xa1\x4b\xa1\x4b\n");
  EXPECT_EQ(run.ExitStatus, 0);
}

// Under a pinned clock the seed is the clock's second, so a whole session
// replays its transcript exactly.
TEST(Process, ReplaysAWholeSessionUnderAPinnedClock) {
  const auto command = UnderPinnedClock("2026-01-01 00:00:00", Game);
  if (!command) {
    GTEST_SKIP() << MissingFaketime;
  }
  const Transcript transcript = LoadTranscript("whole-session");
  // 20454 days of 86400 seconds make 1767225600. The pinned time names no zone, so TZ=UTC below is
  // needed to reach this second.
  ASSERT_EQ(transcript.Seed, 1767225600U) << "the transcript must be seeded with 2026-01-01 00:00:00 UTC";
  for (int run = 0; run < 2; ++run) {
    // libfaketime is preloaded ahead of a sanitizer's runtime.
    const ProgramRun played =
        RunProgram(*command, {"TZ=UTC", "LANG=C.UTF-8", "ASAN_OPTIONS=verify_asan_link_order=0"}, transcript.Input);
    EXPECT_EQ(played.Output, AsWrittenToAPipe(transcript.Expected));
    EXPECT_EQ(played.ExitStatus, 0);
  }
}

// The arguments through the real executable, each stream on its own.
TEST(Process, AnswersItsArguments) {
  const std::string usage = "ninerooms: unrecognized option '--bogus'\nTry 'ninerooms --help'.\n";
  const struct {
    std::vector<std::string> Arguments;
    int Status;
    std::string Output;
    std::string Errors;
  } rows[] = {
      {{"--version"}, 0, "ninerooms " + std::string(ProgramVersion) + "\n", ""},
      {{"--bogus"}, 2, "", usage},
      {{"--seed", "4294967296"},
       2,
       "",
       "ninerooms: invalid seed '4294967296' (a decimal from 0 to 4294967295)\nTry 'ninerooms --help'.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Arguments.front());
    std::vector<std::string> command = Game;
    command.insert(command.end(), row.Arguments.begin(), row.Arguments.end());
    // The script would play a game if one started, so the exact output also shows that these
    // arguments start none.
    const ProgramRun run = RunProgram(command, Utf8Locale, "quit\ny\n");
    EXPECT_EQ(run.Output, row.Output);
    EXPECT_EQ(run.Errors, row.Errors);
    EXPECT_EQ(run.ExitStatus, row.Status);
  }
}

// A script from a Windows editor: the UTF-8 mark is dropped, a UTF-16 one
// refused in one line in the player's language, with status 1.
TEST(Process, TakesAScriptsByteOrderMark) {
  // Left in place, the mark would be part of the first word, and the line would no longer read
  // "quit".
  const ProgramRun marked = RunProgram(Game, Utf8Locale, "\xEF\xBB\xBFquit\r\ny\r\n");
  EXPECT_EQ(marked.Output, FirstScreen + "\f" + DeathPrompt + Ferry + KeyRequest);
  EXPECT_EQ(marked.Errors, "");
  EXPECT_EQ(marked.ExitStatus, 0);

  // The length is needed because the text holds zero bytes: without it the string would end after
  // "q". Two bytes of mark and six two-byte units make 14.
  const std::string utf16 = std::string("\xFF\xFEq\0u\0i\0t\0\r\0\n\0", 14);
  const struct {
    std::vector<std::string> Environment;
    std::string Errors;
  } rows[] = {
      {{"LANG=C.UTF-8"}, "ninerooms: the input is in UTF-16: save the script as UTF-8\n"},
      {{"LANG=zh_TW.UTF-8"}, "ninerooms: 輸入是 UTF-16 編碼：請把指令稿另存成 UTF-8\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Environment.front());
    const ProgramRun run = RunProgram(Game, row.Environment, utf16);
    EXPECT_EQ(run.Errors, row.Errors);
    EXPECT_EQ(run.ExitStatus, 1);
  }
  const ProgramRun bigEndian = RunProgram(Game, Utf8Locale, std::string("\xFE\xFF\0q\0u\0i\0t\0\n", 12));
  // The first screen is out before the input is refused.
  EXPECT_EQ(bigEndian.Output, FirstScreen);
  EXPECT_EQ(bigEndian.ExitStatus, 1);
}

TEST(Process, WritesHelpInBig5UnderABig5Locale) {
  const ProgramRun run = RunProgram({NINEROOMS_EXECUTABLE, "--help"}, {"LANG=zh_TW.Big5"}, "");
  EXPECT_EQ(run.Output, InBig5(HelpText()));
  EXPECT_EQ(run.ExitStatus, 0);
}

// --seed N stands in for the clock at second N: the pinned-clock session
// again, with no clock tool.
TEST(Process, SeedReplaysTheSessionOfThatSecond) {
  // The seed comes from the transcript itself, so this replay needs no skip where the clock tool
  // is missing.
  const Transcript transcript = LoadTranscript("whole-session");
  const ProgramRun played =
      RunProgram({NINEROOMS_EXECUTABLE, "--seed", std::to_string(transcript.Seed)}, Utf8Locale, transcript.Input);
  EXPECT_EQ(played.Output, AsWrittenToAPipe(transcript.Expected));
  EXPECT_EQ(played.Errors, "");
  EXPECT_EQ(played.ExitStatus, 0);
}

}  // namespace
