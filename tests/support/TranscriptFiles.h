// Transcript files: NAME.in is the player's input, NAME.out the exact output.
// An input file opens with comment lines: its one-line description, then
// "# seed: N". The expected output is UTF-8, with a pause shown as the line
// "[pause]" and a clear as the line "[clear]".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct Transcript {
  std::string Name;
  std::string Description;
  std::uint32_t Seed = 0;
  std::string Input;
  std::string Expected;
};

std::string ReadWholeFile(const std::filesystem::path& path);
// The lines of a text, each with its LF (the last one may have none).
std::vector<std::string> LinesOf(const std::string& text);

// The first `count` lines of a script, and the rest: a game stopped there.
std::pair<std::string, std::string> CutAfterLines(const std::string& input, std::size_t count);
std::filesystem::path TranscriptDirectory();
// A name as a test may be called: each character but a letter or a digit
// becomes '_' ("whole-session" is whole_session).
std::string AsTestName(std::string name);
std::vector<std::string> TranscriptNames();
// The transcript that NINEROOMS_RECORD names, or nothing.
std::string TranscriptToRecord();
// NAME.in and NAME.out from `directory`; a missing NAME.out, of a
// transcript not yet recorded, reads as empty.
Transcript LoadTranscript(const std::string& name, const std::filesystem::path& directory = TranscriptDirectory());
