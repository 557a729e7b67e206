// Whole games played from the transcript files, compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/TextCodeset.h"
#include "support/DecodeToUtf8.h"
#include "support/ExpectedText.h"
#include "support/GameSeams.h"
#include "support/MemoryConsole.h"
#include "support/TranscriptFiles.h"

namespace {

class TranscriptTest : public testing::TestWithParam<std::string> {};

// The line ReadLine makes of a line as typed: no LF, and no CR before it.
std::string AsRead(std::string typed) {
  if (!typed.empty() && typed.back() == '\n') {
    typed.pop_back();
    if (!typed.empty() && typed.back() == '\r') {
      typed.pop_back();
    }
  }
  return typed;
}

// Writes `bytes` as the whole of `path`; false when that fails.
bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  file.close();
  return !file.fail();
}

// Writes NAME.out into `directory`, and NAME.review for a person to read:
// the game as it was played, each input line after the prompt it answers.
// Only a missing or empty NAME.out is written. Returns why nothing was
// written, or nothing.
std::string Record(const std::filesystem::path& directory, const std::string& name) {
  if (!std::filesystem::exists(directory / (name + ".in"))) {
    return "there is no " + name + ".in";
  }
  const Transcript transcript = LoadTranscript(name, directory);
  if (!transcript.Expected.empty()) {
    return name + ".out is not empty: recording writes only a new transcript";
  }
  const PlayResult played = PlayInMemory(transcript.Input, transcript.Seed);
  std::string review = "# " + transcript.Description + "\n# seed: " + std::to_string(transcript.Seed) + "\n";
  std::string written;
  for (const Exchange& exchange : PlayLineByLine(transcript.Input, transcript.Seed)) {
    written += exchange.Written;
    review += exchange.Written;
    if (!exchange.Typed.empty()) {
      review += "> " + AsRead(exchange.Typed) + "\n";
    }
  }
  if (written != played.Output) {
    return "the game played a line per read writes other bytes";
  }
  const std::filesystem::path out = directory / (name + ".out");
  const std::filesystem::path reviewed = directory / (name + ".review");
  if (!WriteWholeFile(out, played.Output) || !WriteWholeFile(reviewed, review)) {
    return "cannot write " + out.string() + " and " + reviewed.string();
  }
  return "";
}

TEST_P(TranscriptTest, PlaysExactly) {
  const Transcript transcript = LoadTranscript(GetParam());
  SCOPED_TRACE(transcript.Description);
  if (TranscriptToRecord() == transcript.Name) {
    GTEST_SKIP() << "NINEROOMS_RECORD names it: Recording/TranscriptRecording.PlaysExactly/"
                 << AsTestName(transcript.Name) << " records it";
  }
  ASSERT_FALSE(transcript.Expected.empty()) << transcript.Name << ".out is missing or empty: record it";
  const PlayResult played = PlayInMemory(transcript.Input, transcript.Seed);
  EXPECT_EQ(played.Output, transcript.Expected);
  EXPECT_EQ(played.Status, 0);
}

// The one transcript NINEROOMS_RECORD names; without it there is no
// recording test at all.
std::vector<std::string> TranscriptsToRecord() {
  const std::string name = TranscriptToRecord();
  return name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name};
}

class TranscriptRecording : public testing::TestWithParam<std::string> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TranscriptRecording);

// To add a transcript: write NAME.in (its description, "# seed: N", then the
// input), then record it into a new NAME.out with
//   NINEROOMS_RECORD=NAME build/tests/ninerooms_tests --gtest_filter='*PlaysExactly/*'
// and read NAME.review, which is not committed, line by line against the
// rules.
TEST_P(TranscriptRecording, PlaysExactly) {
  const std::string& name = GetParam();
  ASSERT_EQ(Record(TranscriptDirectory(), name), "") << "NINEROOMS_RECORD=" << name;
  // Skipped, not passed: a recording left switched on fails CI.
  GTEST_SKIP() << "recorded " << TranscriptDirectory() / (name + ".out") << "; read "
               << TranscriptDirectory() / (name + ".review") << " against the rules before committing the .out";
}

INSTANTIATE_TEST_SUITE_P(Recording, TranscriptRecording, testing::ValuesIn(TranscriptsToRecord()),
                         [](const testing::TestParamInfo<std::string>& param) { return AsTestName(param.param); });

// A directory of the test's own, removed after it.
class RecordingDirectory : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100 && Directory.empty(); ++attempt) {
      const std::filesystem::path tried =
          std::filesystem::temp_directory_path() /
          ("ninerooms-recording-" + std::to_string(clock) + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(tried)) {
        Directory = tried;
      }
    }
    ASSERT_FALSE(Directory.empty()) << "no directory of its own under " << std::filesystem::temp_directory_path();
  }
  void TearDown() override {
    if (!Directory.empty()) {
      std::filesystem::remove_all(Directory);
    }
  }

  // A committed transcript's input, copied into a new folder of the
  // directory; its output is left out.
  std::filesystem::path WithInput(const std::string& folder, const std::string& name) const {
    std::filesystem::path where = Directory / folder;
    std::filesystem::create_directory(where);
    std::filesystem::copy_file(TranscriptDirectory() / (name + ".in"), where / (name + ".in"));
    return where;
  }

  std::filesystem::path Directory;
};

// Recording a committed transcript's input afresh gives its committed
// output, and a review that is that output with each input line, in order,
// after the prompt it answers.
TEST_F(RecordingDirectory, WritesAMissingOrEmptyOutAndItsReview) {
  const std::string name = "whole-session";
  const Transcript committed = LoadTranscript(name);
  std::string input;
  for (const std::string& line : LinesOf(committed.Input)) {
    input += "> " + AsRead(line) + "\n";
  }
  for (const bool emptyOutThere : {false, true}) {
    SCOPED_TRACE(emptyOutThere ? "an empty .out" : "no .out");
    const std::filesystem::path where = WithInput(emptyOutThere ? "empty" : "missing", name);
    if (emptyOutThere) {
      std::ofstream(where / (name + ".out"), std::ios::binary).flush();
    }
    ASSERT_EQ(Record(where, name), "");
    EXPECT_EQ(ReadWholeFile(where / (name + ".out")), committed.Expected);

    const std::string header = "# " + committed.Description + "\n# seed: " + std::to_string(committed.Seed) + "\n";
    const std::string review = ReadWholeFile(where / (name + ".review"));
    ASSERT_TRUE(review.starts_with(header)) << review;
    std::string output;
    std::string typed;
    for (const std::string& line : LinesOf(review.substr(header.size()))) {
      if (line.starts_with("> ")) {
        typed += line;
      } else {
        output += line;
      }
    }
    EXPECT_EQ(output, committed.Expected);
    EXPECT_EQ(typed, input);
  }
}

TEST_F(RecordingDirectory, LeavesAWrittenOutAlone) {
  const std::filesystem::path where = WithInput("written", "flee");
  const std::string before = "a transcript already recorded\n";
  std::ofstream(where / "flee.out", std::ios::binary) << before;
  EXPECT_EQ(Record(where, "flee"), "flee.out is not empty: recording writes only a new transcript");
  EXPECT_EQ(ReadWholeFile(where / "flee.out"), before);
  EXPECT_FALSE(std::filesystem::exists(where / "flee.review"));
}

TEST_F(RecordingDirectory, RecordsNothingWithoutItsInput) {
  EXPECT_EQ(Record(Directory, "flee"), "there is no flee.in");
  EXPECT_FALSE(std::filesystem::exists(Directory / "flee.out"));
  EXPECT_FALSE(std::filesystem::exists(Directory / "flee.review"));
}

// The same game in Big5: each line the bytes the iconv tool gave for it.
TEST_P(TranscriptTest, PlaysExactlyInBig5) {
  const Transcript transcript = LoadTranscript(GetParam());
  const PlayResult played = PlayInMemory(transcript.Input, transcript.Seed, TextEncoding::Big5);
  EXPECT_EQ(played.Output, InBig5(transcript.Expected));
  EXPECT_EQ(played.Status, 0);
}

// The same game in GB18030 (GBK under wine, which lacks it), read back by
// the test's own converter: it is the transcript, character for character.
TEST_P(TranscriptTest, ReadsAlikeInGb18030) {
  const Transcript transcript = LoadTranscript(GetParam());
  const PlayResult played = PlayInMemory(transcript.Input, transcript.Seed, OtherChineseEncoding);
  EXPECT_EQ(DecodeToUtf8(played.Output, OtherChineseEncoding), transcript.Expected);
  EXPECT_EQ(played.Status, 0);
}

// Handing the input over a byte at a time must not change a thing.
TEST_P(TranscriptTest, PlaysAlikeWhenInputComesByteByByte) {
  const Transcript transcript = LoadTranscript(GetParam());
  EXPECT_EQ(PlayInMemory(transcript.Input, transcript.Seed, TextEncoding::Utf8, 1).Output, transcript.Expected);
}

INSTANTIATE_TEST_SUITE_P(Files, TranscriptTest, testing::ValuesIn(TranscriptNames()),
                         [](const testing::TestParamInfo<std::string>& param) { return AsTestName(param.param); });

std::string AllExpectedOutput() {
  std::string all;
  for (const std::string& name : TranscriptNames()) {
    all += LoadTranscript(name).Expected;
  }
  // The texts of --help are shown by its own expected output, and so are
  // the lines that replace its last one on Windows.
  all += ReadWholeFile(TranscriptDirectory().parent_path() / "commandline" / "help.txt");
  all += WindowsRulesLine();
  return all;
}

// The string literals of a source file, comments passed over.
std::vector<std::string> StringLiterals(const std::string& source) {
  std::vector<std::string> literals;
  std::size_t pos = 0;
  while (pos < source.size()) {
    if (source.compare(pos, 2, "//") == 0) {
      pos = source.find('\n', pos);
    } else if (source[pos] == '\'') {
      pos = source.find('\'', pos + (source[pos + 1] == '\\' ? 3 : 2)) + 1;
    } else if (source[pos] == '"') {
      std::string literal;
      for (++pos; pos < source.size() && source[pos] != '"'; ++pos) {
        if (source[pos] == '\\') {
          literal += source[pos++];
        }
        literal += source[pos];
      }
      literals.push_back(literal);
      ++pos;
    } else {
      ++pos;
    }
  }
  return literals;
}

// Every message the game can write: each string literal of the game with
// text beyond ASCII in it (of the console too, when asked, but for the
// diagnostics and the help, which are converted when they are written; the
// help's whole output has tests of its own).
std::set<std::string> MessagesInSource(bool withConsole = false) {
  std::set<std::string> messages;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(NINEROOMS_SOURCE_DIR)) {
    const auto dir = entry.path().parent_path().filename();
    if (entry.path().extension() != ".cpp" ||
        (dir != "game" && dir != "actions" && (!withConsole || dir != "console")) ||
        entry.path().filename() == "Diagnostics.cpp" || entry.path().filename() == "Help.cpp") {
      continue;
    }
    for (const std::string& text : StringLiterals(ReadWholeFile(entry.path()))) {
      if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        messages.insert(text);
      }
    }
  }
  return messages;
}

TEST(TranscriptCoverage, EveryMessageIsReachedBySomeTranscript) {
  const std::string all = AllExpectedOutput();
  const std::set<std::string> messages = MessagesInSource();
  ASSERT_GT(messages.size(), 50U);
  for (const std::string& message : messages) {
    EXPECT_NE(all.find(message), std::string::npos) << "no transcript shows: " << message;
  }
}

// The list the console converts at the start, made when the game is
// built, holds every message, and nothing that is not a literal.
TEST(TranscriptCoverage, TheConsolesListOfTextsHoldsEveryMessage) {
  std::set<std::string> listed;
  for (const std::string_view text : GameTexts()) {
    listed.emplace(text);
  }
  for (const std::string& message : MessagesInSource()) {
    EXPECT_EQ(listed.count(message), 1U) << "not in the console's list: " << message;
  }
  const std::set<std::string> literals = MessagesInSource(true);
  for (const std::string& text : listed) {
    EXPECT_EQ(literals.count(text), 1U) << "not a literal of the game: " << text;
  }
  EXPECT_EQ(listed.size(), GameTexts().size());
}

// The Big5 table is made with the iconv tool. It holds every line that a
// transcript shows, and the console's own converter (WideCharToMultiByte
// on Windows) gives exactly its bytes.
TEST(Big5Lines, HoldEveryLineTheTranscriptsShow) {
  for (std::string text : LinesOf(AllExpectedOutput())) {
    if (text.back() == '\n') {
      text.pop_back();
    }
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      EXPECT_EQ(Big5Lines().count(text), 1U) << "lines.big5 lacks: " << text;
    }
  }
}

TEST(Big5Lines, AreWhatTheConsolesConverterWrites) {
  ASSERT_GT(Big5Lines().size(), 100U);
  for (const auto& [text, bytes] : Big5Lines()) {
    EXPECT_EQ(ConvertFromUtf8(text, TextEncoding::Big5), bytes) << text;
  }
}

// Only lines typed at the command prompt count: an "n" at the death prompt
// is no move north.
TEST(TranscriptCoverage, EveryCommandRowIsTried) {
  std::set<int> rows;
  for (const std::string& name : TranscriptNames()) {
    const Transcript transcript = LoadTranscript(name);
    for (const Exchange& exchange : PlayLineByLine(transcript.Input, transcript.Seed)) {
      if (!exchange.Typed.empty() && exchange.Written.ends_with(CommandPrompt)) {
        rows.insert(CommandRowFor(AsRead(exchange.Typed)));
      }
    }
  }
  for (int row = 1; row <= 12; ++row) {
    EXPECT_TRUE(rows.count(row) == 1) << "no transcript tries command row " << row;
  }
}

}  // namespace
