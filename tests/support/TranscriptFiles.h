// Transcript files: NAME.in is the player's input, NAME.out the exact output.
// An input file opens with comment lines: its one-line description, then
// "# seed: N" and, for Big5 output, "# encoding: big5". The expected output is
// kept as UTF-8 whatever the encoding played.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/Console.h"

struct Transcript {
  std::string Name;
  std::string Description;
  std::uint32_t Seed = 0;
  TextEncoding Encoding = TextEncoding::Utf8;
  std::string Input;
  std::string Expected;
};

std::string ReadWholeFile(const std::filesystem::path& path);
std::filesystem::path TranscriptDirectory();
std::vector<std::string> TranscriptNames();
Transcript LoadTranscript(const std::string& name);
