/*
 * Finds transcripts by their .in files and loads them, with the text helpers that other test code
 * shares. TranscriptNames gives the names that LoadTranscript takes, and both use
 * TranscriptDirectory unless the caller passes another directory. Files are read as bytes and
 * lines keep their LF, so that comparisons stay exact.
 */
#include "TranscriptFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string ReadWholeFile(const std::filesystem::path& path) {
  // Binary, so that Windows does not turn CR LF into LF.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The end lies past the LF, so the lines joined again give the text exactly. "a\n\nb" gives
    // "a\n", "\n" and "b"; an empty text gives no lines, and no line is ever empty.
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::pair<std::string, std::string> CutAfterLines(const std::string& input, std::size_t count) {
  std::size_t at = 0;
  // A count beyond the last line leaves all the input in the first part and nothing in the second.
  for (std::size_t i = 0; i < count && at < input.size(); ++i) {
    const std::size_t newline = input.find('\n', at);
    at = newline == std::string::npos ? input.size() : newline + 1;
  }
  return {input.substr(0, at), input.substr(at)};
}

std::filesystem::path TranscriptDirectory() {
  // A cross-built suite may run where the source tree has another path.
  if (const char* moved = std::getenv("NINEROOMS_TRANSCRIPTS")) {
    return moved;
  }
  return std::filesystem::path(NINEROOMS_TEST_DIR) / "transcripts";
}

std::string AsTestName(std::string name) {
  for (char& c : name) {
    // The cast is needed because isalnum is undefined for a negative char. Different names can
    // become one: "a-b" and "a_b" both give a_b.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      c = '_';
    }
  }
  return name;
}

std::vector<std::string> TranscriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TranscriptDirectory())) {
    if (entry.path().extension() == ".in") {
      names.push_back(entry.path().stem().string());
    }
  }
  // A directory is listed in no set order; sorting keeps the order of the tests the same
  // everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

std::string TranscriptToRecord() {
  const char* name = std::getenv("NINEROOMS_RECORD");
  return name != nullptr ? name : "";
}

Transcript LoadTranscript(const std::string& name, const std::filesystem::path& directory) {
  Transcript transcript;
  transcript.Name = name;
  const std::string input = ReadWholeFile(directory / (name + ".in"));
  std::size_t pos = 0;
  // The header runs to the first line without '#', so the player's input cannot itself begin with
  // one.
  while (pos < input.size() && input[pos] == '#') {
    const std::size_t end = input.find('\n', pos);
    // Without an LF, end is npos and the count is huge; substr then stops at the end of the input.
    const std::string line = input.substr(pos, end - pos);
    pos = end == std::string::npos ? input.size() : end + 1;
    if (line.rfind("# seed: ", 0) == 0) {
      // The number starts at index 8, after "# seed: "; stoul throws if no number is there.
      transcript.Seed = static_cast<std::uint32_t>(std::stoul(line.substr(8)));
    } else if (transcript.Description.empty()) {
      // Skips "# ". For a bare "#" the min gives 1, where substr(2) would throw.
      transcript.Description = line.substr(std::min<std::size_t>(2, line.size()));
    } else {
      throw std::runtime_error(name + ".in: unknown header line: " += line);
    }
  }
  transcript.Input = input.substr(pos);
  const std::filesystem::path expected = directory / (name + ".out");
  if (std::filesystem::exists(expected)) {
    transcript.Expected = ReadWholeFile(expected);
  }
  return transcript;
}
