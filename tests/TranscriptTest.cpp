// Whole games played from the transcript files, compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "console/ConsoleBackend.h"
#include "game/CommandReader.h"
#include "support/DecodeToUtf8.h"
#include "support/ExpectedText.h"
#include "support/MemoryConsole.h"
#include "support/TranscriptFiles.h"

namespace {

class TranscriptTest : public testing::TestWithParam<std::string> {};

TEST_P(TranscriptTest, PlaysExactly) {
  const Transcript transcript = LoadTranscript(GetParam());
  SCOPED_TRACE(transcript.Description);
  const PlayResult played = PlayInMemory(transcript.Input, transcript.Seed);
  // To add a transcript: write its .in, record, then read every line of the
  // .out against the rules before committing it.
  if (std::getenv("NINEROOMS_RECORD") != nullptr) {
    std::ofstream(TranscriptDirectory() / (transcript.Name + ".out"), std::ios::binary) << played.Output;
  }
  EXPECT_EQ(played.Output, transcript.Expected);
  EXPECT_EQ(played.Status, 0);
}

// The same game in Big5: every message has a Big5 form and nothing else
// changes.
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
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name) {
                             if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                               c = '_';
                             }
                           }
                           return name;
                         });

std::string AllExpectedOutput() {
  std::string all;
  for (const std::string& name : TranscriptNames()) {
    all += LoadTranscript(name).Expected;
  }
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
// text beyond ASCII in it (of the console too, when asked).
std::set<std::string> MessagesInSource(bool withConsole = false) {
  std::set<std::string> messages;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(NINEROOMS_SOURCE_DIR)) {
    const auto dir = entry.path().parent_path().filename();
    if (entry.path().extension() != ".cpp" ||
        (dir != "game" && dir != "actions" && (!withConsole || dir != "console"))) {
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

TEST(TranscriptCoverage, EveryCommandRowIsTried) {
  std::set<int> rows;
  for (const std::string& name : TranscriptNames()) {
    for (std::string line : LinesOf(LoadTranscript(name).Input)) {
      if (!line.empty() && line.back() == '\n') {
        line.pop_back();
      }
      rows.insert(CommandRowFor(line));
    }
  }
  for (int row = 1; row <= 12; ++row) {
    EXPECT_TRUE(rows.count(row) == 1) << "no transcript tries command row " << row;
  }
}

}  // namespace
