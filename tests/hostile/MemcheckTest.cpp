// One long scripted session of the real executable under valgrind's
// memcheck: no error, and not one byte left allocated at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/ConsoleBackend.h"
#include "process/RunProgram.h"
#include "support/MemoryConsole.h"

namespace {

constexpr std::uint32_t Seed = 1767225600;

// Every command word, the forms the rules treat specially, and wrong input,
// in turns that also move the player about, so many that they meet coins,
// enemies, fights won and lost and revivals. No 'y' is in it, so only the
// closing lines board the ferry.
std::string LongSession(int rounds) {
  const char* const lines[] = {"e",    "get coins", "fight", "s",    "g",        "flee", "drop", "w",
                               "w",    "g  coins ", "fight", "n",    "get gold", "flee", "",     "E",
                               "n",    "drop",      "fight", "e",    "get",      " e",   "s",    "quit",
                               "nope", "e",         "g x",   "flee", "fight",    "drop", "s",    "n\r"};
  std::string session;
  for (int round = 0; round < rounds; ++round) {
    for (const char* line : lines) {
      session += line;
      session += '\n';
    }
  }
  return session;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The session the library plays from the same seed, as a pipe shows it.
std::string PlayedByTheLibrary(const std::string& input, const TextEncoding& encoding) {
  std::string output;
  std::string_view rest = input;
  const ConsoleBinding binding = PipeLikeBinding(
      [&rest](char* buffer, std::size_t size) {
        const std::size_t count = std::min(size, rest.size());
        std::memcpy(buffer, rest.data(), count);
        rest.remove_prefix(count);
        return count;
      },
      [&output](std::string_view bytes) {
        output.append(bytes);
        return true;
      },
      encoding);
  PlayFreshGame(binding, Seed);
  return output;
}

TEST(Memcheck, LongSessionHasNoErrorsAndLeaksNothing) {
  if (!ProgramExists("valgrind")) {
    GTEST_SKIP() << "valgrind is not installed (Debian package valgrind)";
  }
  const std::string log =
      (std::filesystem::temp_directory_path() / ("ninerooms-memcheck-" + std::to_string(getpid()))).string();
  const struct {
    const char* Ending;
    const char* Locale;
    TextEncoding Encoding;
    std::string Input;
  } cases[] = {
      {"boards the ferry", "C.UTF-8", TextEncoding::Utf8, LongSession(60) + "quit\ny\n"},
      {"input ends", "zh_TW.Big5", TextEncoding::Big5, LongSession(20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ending);
    const ProgramRun run = RunProgram(
        {"valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full", "--show-leak-kinds=all",
         "--errors-for-leak-kinds=all", "--log-file=" + log, NINEROOMS_EXECUTABLE, "--seed", std::to_string(Seed)},
        {std::string("LANG=") + c.Locale}, c.Input, 240);
    const std::string report = ReadFile(log);
    std::filesystem::remove(log);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.ExitStatus, 0) << report;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << report;
    EXPECT_NE(report.find("All heap blocks were freed -- no leaks are possible"), std::string::npos) << report;
    EXPECT_TRUE(run.Output == PlayedByTheLibrary(c.Input, c.Encoding)) << "not the game the library plays";
    if (std::string_view(c.Locale) == "C.UTF-8") {
      // The session went through the game's whole range.
      for (const char* seen : {"你向丁丁發起了攻擊！！", "你撿起了", "原地復活", "逃跑", "擺渡人拉拉：再見！"}) {
        EXPECT_NE(run.Output.find(seen), std::string::npos) << seen;
      }
    }
  }
}

}  // namespace
