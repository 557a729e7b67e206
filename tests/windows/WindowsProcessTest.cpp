// The real Windows executable as a process with piped input and output:
// Big5 bytes with CR LF line ends, pause and clear through the command
// interpreter, exit status 0 at the end of the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "console/ConsoleBackend.h"
#include "support/ExpectedText.h"
#include "support/TranscriptFiles.h"
#include "windows/ChildProcess.h"

namespace {

std::string WindowsPath(const char* path) { return std::filesystem::absolute(path).string(); }

const std::string Game = WindowsPath(NINEROOMS_EXECUTABLE);
const std::string MarkingInterpreter = WindowsPath(NINEROOMS_MARKING_INTERPRETER);

// What wine's cmd.exe writes for "pause" when its input is not a console:
// its key request, with no line end. Its "cls" writes nothing to a pipe.
constexpr const char* WineKeyRequest = "Press any key to continue... ";

// The bytes a Windows console program writes for an expected transcript,
// with the pause and clear marks replaced by what the interpreter writes.
std::string OnWindows(const std::string& expected, const std::string& pause, const std::string& clear) {
  std::string rendered;
  std::size_t pos = 0;
  while (pos < expected.size()) {
    std::size_t end = expected.find('\n', pos);
    end = end == std::string::npos ? expected.size() : end + 1;
    const std::string line = expected.substr(pos, end - pos);
    rendered += line == "[pause]\n" ? pause : line == "[clear]\n" ? clear : line;
    pos = end;
  }
  return WithCrLf(InBig5(rendered));
}

class WindowsTranscript : public testing::TestWithParam<std::string> {
 protected:
  static ChildRun Play(const Transcript& transcript, const std::vector<std::string>& environment) {
    ChildOptions options;
    options.Arguments = {"--seed", std::to_string(transcript.Seed)};
    options.Environment = environment;
    return RunChild(Game, {{"", transcript.Input}}, options);
  }
};

// The interpreter named by COMSPEC is asked for exactly "pause" and "cls" at
// the marks, after everything before them has been written, and the pause
// gets an empty input instead of the script.
TEST_P(WindowsTranscript, CallsTheInterpreterNamedByComspecAtEachMark) {
  const Transcript transcript = LoadTranscript(GetParam());
  SCOPED_TRACE(transcript.Description);
  const ChildRun run = Play(transcript, {"COMSPEC=" + MarkingInterpreter});
  EXPECT_EQ(run.Output, OnWindows(transcript.Expected, "[pause]\n", "[clear]\n"));
  EXPECT_EQ(run.ExitCode, 0U);
  EXPECT_FALSE(run.TimedOut);
}

std::string TestName(const testing::TestParamInfo<std::string>& param) { return AsTestName(param.param); }

INSTANTIATE_TEST_SUITE_P(Files, WindowsTranscript, testing::ValuesIn(TranscriptNames()), TestName);

// The same through wine's own cmd.exe, whose every start costs a few tenths
// of a second: the long session, with a hundred pauses and clears, is left
// to the marking interpreter above.
class WindowsTranscriptThroughCmd : public WindowsTranscript {};

std::vector<std::string> TranscriptsButTheWholeSession() {
  std::vector<std::string> names = TranscriptNames();
  names.erase(std::remove(names.begin(), names.end(), "whole-session"), names.end());
  return names;
}

TEST_P(WindowsTranscriptThroughCmd, PlaysThroughWinesCmd) {
  const Transcript transcript = LoadTranscript(GetParam());
  SCOPED_TRACE(transcript.Description);
  const ChildRun run = Play(transcript, {});
  EXPECT_EQ(run.Output, OnWindows(transcript.Expected, WineKeyRequest, ""));
  EXPECT_EQ(run.ExitCode, 0U);
  EXPECT_FALSE(run.TimedOut);
}

INSTANTIATE_TEST_SUITE_P(Files, WindowsTranscriptThroughCmd, testing::ValuesIn(TranscriptsButTheWholeSession()),
                         TestName);

// A driver that types each answer only after it has seen the prompt: the
// pause must neither wait for it nor take the first byte of its next line.
// Only first turns of a life are played, so the clock does not matter.
TEST(WindowsProcess, AnswersADriverThatWaitsForEachPrompt) {
  const std::string prompt = WithCrLf(InBig5("接下來該做什麼好呢？\n"));
  const std::string death = WithCrLf(InBig5(DeathPrompt));
  ChildOptions options;
  options.TimeLimitSeconds = 30;
  const ChildRun run =
      RunChild(Game, {{prompt, "quit\n"}, {death, "n\n"}, {prompt, "quit\n"}, {death, "y\n"}}, options);
  const std::string expected = FirstScreen + "[clear]\n" + DeathPrompt + Revival + "[pause]\n[clear]\n" + FirstScreen +
                               "[clear]\n" + DeathPrompt + Ferry + "[pause]\n";
  EXPECT_EQ(run.Output, OnWindows(expected, WineKeyRequest, ""));
  EXPECT_EQ(run.ExitCode, 0U);
  EXPECT_FALSE(run.TimedOut);
}

TEST(WindowsProcess, EndsPromptlyWithStatusOneWhenItsOutputIsClosed) {
  std::string endless;
  for (int i = 0; i < 100000; ++i) {
    endless += "e\nw\n";
  }
  ChildOptions options;
  options.OutputLimit = 1;
  options.TimeLimitSeconds = 30;
  const ChildRun run = RunChild(Game, {{"", endless}}, options);
  EXPECT_EQ(run.ExitCode, 1U);
  EXPECT_FALSE(run.TimedOut);
}

// A script saved by Notepad (UTF-8 with its signature) plays as its twin
// without one; one saved as UTF-16 (PowerShell 5.1's >) is refused at the
// first read with one line and status 1, in either byte order.
TEST(WindowsProcess, TakesAScriptsByteOrderMark) {
  ChildOptions options;
  options.TimeLimitSeconds = 30;
  const ChildRun marked = RunChild(Game, {{"", "\xEF\xBB\xBFquit\r\ny\r\n"}}, options);
  EXPECT_EQ(marked.Output,
            OnWindows(FirstScreen + "[clear]\n" + DeathPrompt + Ferry + "[pause]\n", WineKeyRequest, ""));
  EXPECT_EQ(marked.ExitCode, 0U);
  // The line in the UI language wine took from this test's locale:
  // English, or Chinese in Big5 (made with the iconv tool).
  const std::string english = "ninerooms: the input is in UTF-16: save the script as UTF-8\r\n";
  const std::string chinese =
      "ninerooms: \xbf\xe9\xa4\x4a\xac\x4f UTF-16 \xbd\x73\xbd\x58\xa1\x47\xbd\xd0\xa7\xe2\xab\xfc\xa5\x4f\xbd\x5a"
      "\xa5\x74\xa6\x73\xa6\xa8 UTF-8\r\n";
  const std::string littleEndian("\xFF\xFEq\0u\0i\0t\0\r\0\n\0", 14);
  const std::string bigEndian("\xFE\xFF\0q\0u\0i\0t\0\r\0\n", 14);
  for (const std::string& utf16 : {littleEndian, bigEndian}) {
    SCOPED_TRACE(utf16.substr(0, 2) == "\xFF\xFE" ? "little endian" : "big endian");
    const ChildRun refused = RunChild(Game, {{"", utf16}}, options);
    EXPECT_EQ(refused.Output, OnWindows(FirstScreen, WineKeyRequest, ""));
    EXPECT_TRUE(refused.Errors == english || refused.Errors == chinese) << refused.Errors;
    EXPECT_EQ(refused.ExitCode, 1U);
    EXPECT_FALSE(refused.TimedOut);
  }
}

// The program's own lines follow the user's UI language, which wine takes
// from the locale the test program itself was started in (a child's
// environment does not change it). So CTest runs this test apart, once
// under each locale (tests/windows/CMakeLists.txt), saying in
// NINEROOMS_UI_LANGUAGE which it is. The exit status is the same in both.
TEST(WindowsProcess, DISABLED_WritesUsageErrorsInTheUsersLanguage) {
  const char* language = std::getenv("NINEROOMS_UI_LANGUAGE");
  ASSERT_NE(language, nullptr) << "run by CTest, with NINEROOMS_UI_LANGUAGE set to zh or en";
  // "ninerooms: 無法辨識的選項 '--bogus'" and "請執行 'ninerooms --help' 查看說明。"
  // in Big5, made with the iconv tool.
  const std::string chinese =
      "ninerooms: \xb5\x4c\xaa\x6b\xbf\xeb\xc3\xd1\xaa\xba\xbf\xef\xb6\xb5 '--bogus'\r\n"
      "\xbd\xd0\xb0\xf5\xa6\xe6 'ninerooms --help' \xac\x64\xac\xdd\xbb\xa1\xa9\xfa\xa1\x43\r\n";
  const std::string english = "ninerooms: unrecognized option '--bogus'\r\nTry 'ninerooms --help'.\r\n";
  ASSERT_TRUE(std::string_view(language) == "zh" || std::string_view(language) == "en") << language;
  ChildOptions options;
  options.Arguments = {"--bogus"};
  options.TimeLimitSeconds = 30;
  const ChildRun run = RunChild(Game, {}, options);
  EXPECT_EQ(run.Errors, std::string_view(language) == "zh" ? chinese : english);
  EXPECT_EQ(run.Output, "");
  EXPECT_EQ(run.ExitCode, 2U);
  EXPECT_FALSE(run.TimedOut);
}

}  // namespace
