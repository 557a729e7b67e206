// Input no player would type, given to the real executable through a pipe:
// the game must answer it as the rules say, in bounded memory, and end with
// status 0 when the input ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>

#include "console/Console.h"
#include "process/RunProgram.h"
#include "support/ExpectedText.h"
#include "support/MemoryConsole.h"

namespace {

const std::vector<std::string> Game = {NINEROOMS_EXECUTABLE};
const std::vector<std::string> Utf8Locale = {"LANG=C.UTF-8"};

const std::string& Prompt = CommandPrompt;
const std::string WrongInput = "錯誤的輸入！\n";
const std::string DeathPromptAfterClear = "\f" + DeathPrompt;
const std::string RevivalThenClear = Revival + KeyRequest + "\f";
const std::string FerryThenPause = Ferry + KeyRequest;

// A fixed stream of pseudo-random bytes (xorshift64*), made as it is sent.
InputSource Noise(std::uint64_t seed, std::size_t total) {
  return [state = seed, left = total](char* buffer, std::size_t size) mutable {
    std::size_t count = 0;
    while (count < size && left > 0) {
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      std::uint64_t word = state * 0x2545F4914F6CDD1DULL;
      for (int i = 0; i < 8 && count < size && left > 0; ++i, --left) {
        buffer[count++] = static_cast<char>(word & 0xFF);
        word >>= 8;
      }
    }
    return count;
  };
}

// What is kept of a large output: this process must stay small, as the
// child's peak memory counts this process's peak at the spawn.
struct OutputDigest {
  std::size_t Size = 0;
  std::uint64_t Hash = 14695981039346656037ULL;  // FNV-1a
  std::string Head;                              // the first screen's worth
  std::string Tail;                              // the last prompt's worth
  std::size_t Rooms = 0;                         // how many different room texts were written
  std::string Seen;

  OutputSink Sink() {
    return [this](std::string_view bytes) {
      Size += bytes.size();
      for (const char c : bytes) {
        Hash = (Hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
      }
      if (Head.size() < FirstScreen.size()) {
        Head.append(bytes.substr(0, FirstScreen.size() - Head.size()));
      }
      Tail.append(bytes);
      if (Tail.size() > Prompt.size()) {
        Tail.erase(0, Tail.size() - Prompt.size());
      }
      for (const char* room : {"這裡是中間的房間。", "這裡是右邊的房間。", "這裡是左邊的房間。", "這裡是正上方的房間。",
                               "這裡是正下方的房間。"}) {
        if (Seen.find(room) == std::string::npos && bytes.find(room) != std::string_view::npos) {
          Seen += room;
          ++Rooms;
        }
      }
    };
  }
};

TEST(HostileInput, GigabyteOfNulBytesWithNoNewlineIsOneWrongLine) {
  constexpr std::size_t Gigabyte = std::size_t{1} << 30;
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = RunProgram(Game, Utf8Locale, RepeatedInput("", '\0', Gigabyte, ""), 120);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "1 GiB NUL line: peak RSS " << run.PeakRssKiB << " KiB, " << seconds << " s\n";
  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Output, FirstScreen + WrongInput + Prompt);
  EXPECT_LT(run.PeakRssKiB, NINEROOMS_PEAK_LIMIT_KIB);
}

TEST(HostileInput, NulAndInvalidBytesInACommandAreNotTheCommand) {
  const std::string Refusal = "你想要撿起什麼？\n";
  const struct {
    std::string Line;
    std::string Answer;
  } cases[] = {
      {std::string("e\0", 2), WrongInput},
      {std::string("\0e", 2), WrongInput},
      {std::string("\0", 1), WrongInput},
      {std::string("qu\0it", 5), WrongInput},
      {std::string("get\0", 4), WrongInput},
      {"e\xff", WrongInput},
      // FF FE and FE FF at the very start are a UTF-16 byte order mark,
      // refused (ProcessTest); the same bytes later are bytes of a line.
      {"\xfe\xfe", WrongInput},
      {"e\xff\xfe", WrongInput},
      {"\xc0\xae", WrongInput},  // overlong UTF-8
      {"\xe4\xb8", WrongInput},  // UTF-8 cut short
      {"\x80quit", WrongInput},  // a lone continuation byte
      {"\xa4\xa4", WrongInput},  // Big5
      {"\xa5\x5c", WrongInput},  // Big5 ending in a backslash
      {"\xa4\x20"
       "e",
       WrongInput},  // Big5 lead byte, then a blank
      {std::string("get coins\0", 10), Refusal},
      {std::string("g \0", 3), Refusal},
      {"get \xa5\x5c", Refusal},
      {"get coins\xff", Refusal},
  };
  for (const auto& [locale, encode] : {std::pair{"C.UTF-8", false}, std::pair{"zh_TW.Big5", true}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + testing::PrintToString(c.Line));
      const ProgramRun run = RunProgram(Game, {std::string("LANG=") + locale}, c.Line + "\n");
      std::string expected = FirstScreen;
      expected.append(c.Answer).append(Prompt);
      EXPECT_EQ(run.Output, encode ? InBig5(expected) : expected);
      EXPECT_EQ(run.ExitStatus, 0);
      EXPECT_LT(run.PeakRssKiB, NINEROOMS_PEAK_LIMIT_KIB);
    }
  }
}

TEST(HostileInput, DeathPromptTakesNulAndInvalidBytesAsOtherAnswers) {
  const std::string input = std::string("quit\n\0\xff\xa4\x5c", 9) + "n\n";
  const ProgramRun run = RunProgram(Game, Utf8Locale, input);
  std::string expected = FirstScreen + DeathPromptAfterClear;
  for (int other = 0; other < 4; ++other) {
    expected += DeathPrompt;
  }
  EXPECT_EQ(run.Output, expected + RevivalThenClear + FirstScreen);
  EXPECT_EQ(run.ExitStatus, 0);
}

TEST(HostileInput, SixtyFourMegabytesOfNoiseEndAtEndOfInput) {
  constexpr std::size_t Size = std::size_t{64} << 20;
  OutputDigest output;
  // A sanitized build keeps freed memory in quarantine (256 MiB by
  // default); with a small one, what stays is the game's own.
  const ProgramRun run = RunProgram(Game, {"LANG=C.UTF-8", "ASAN_OPTIONS=quarantine_size_mb=8"}, Noise(20260101, Size),
                                    output.Sink(), 120);
  std::cout << "64 MiB of noise: peak RSS " << run.PeakRssKiB << " KiB, " << output.Size << " bytes out\n";
  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(output.Head, FirstScreen);
  // The noise holds no "quit" line, so the game is at a command prompt.
  EXPECT_EQ(output.Tail, Prompt);
  EXPECT_LT(run.PeakRssKiB, NINEROOMS_PEAK_LIMIT_KIB);
}

// From one seed the executable and the library play the same game, so the
// noise must get exactly the library's answers.
TEST(HostileInput, NoiseIsAnsweredAsTheLibraryAnswersIt) {
  constexpr std::uint32_t Seed = 1767225600;
  constexpr std::size_t Size = std::size_t{16} << 20;
  OutputDigest library;
  const ConsoleBinding binding = PipeLikeBinding(Noise(7, Size), [sink = library.Sink()](std::string_view bytes) {
    sink(bytes);
    return true;
  });
  EXPECT_EQ(PlayFreshGame(binding, Seed), 0);
  // Some moves happen among the noise, so the rooms change.
  EXPECT_GT(library.Rooms, 1U);

  OutputDigest executable;
  const ProgramRun run = RunProgram({NINEROOMS_EXECUTABLE, "--seed", std::to_string(Seed)}, Utf8Locale, Noise(7, Size),
                                    executable.Sink(), 120);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Errors, "");
  EXPECT_EQ(executable.Size, library.Size);
  EXPECT_EQ(executable.Hash, library.Hash);
  EXPECT_EQ(executable.Head, library.Head);
  EXPECT_EQ(executable.Tail, library.Tail);
}

TEST(HostileInput, InputMayEndInEveryState) {
  const std::string AfterRevival = FirstScreen + DeathPromptAfterClear + RevivalThenClear + FirstScreen;
  const std::string AfterFerry = FirstScreen + DeathPromptAfterClear + FerryThenPause;
  const struct {
    const char* State;
    std::string Input;
    std::string Output;
  } cases[] = {
      {"mid-line", "get co", FirstScreen + "你想要撿起什麼？\n" + Prompt},
      {"mid-line after a CR", "e\r", FirstScreen + WrongInput + Prompt},
      {"at the death prompt", "quit\n", FirstScreen + DeathPromptAfterClear},
      {"at the death prompt, blanks typed", "quit\n \t\r\n\v\f", FirstScreen + DeathPromptAfterClear},
      {"after an answer with no line end", "quit\nn", AfterRevival},
      {"in the rest of the answer line", "quit\nno thanks", AfterRevival},
      {"just after a revival", "quit\nn\n", AfterRevival},
      {"mid-line after a revival", "quit\nn\nget", AfterRevival + "地上並沒有任何東西。\n" + Prompt},
      {"after the ferry lines", "quit\ny\n", AfterFerry},
      {"after the ferry lines, no line end", "quit\ny", AfterFerry},
      {"after the ferry lines, more input", "quit\nyes\ne\nquit\n", AfterFerry},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.State);
    const ProgramRun run = RunProgram(Game, Utf8Locale, c.Input);
    EXPECT_EQ(run.Output, c.Output);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_LT(run.PeakRssKiB, NINEROOMS_PEAK_LIMIT_KIB);
  }
}

}  // namespace
