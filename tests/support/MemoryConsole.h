// Plays the game through the library on memory buffers, with a chosen seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"

struct PlayResult {
  std::string Output;
  int Status = 0;
};

// A pause shows as the line "[pause]" and a clear as the line "[clear]", so
// one expected file serves every platform's rendering of them.
inline constexpr std::string_view PauseMark = "[pause]\n";
inline constexpr std::string_view ClearMark = "[clear]\n";

// A console on the given streams whose pause and clear write what the game
// writes to a pipe on POSIX: the key request on a line of its own, and a
// form feed.
ConsoleBinding PipeLikeBinding(std::function<std::size_t(char* buffer, std::size_t size)> read,
                               std::function<bool(std::string_view bytes)> write,
                               const TextEncoding& encoding = TextEncoding::Utf8);

// A console on memory: `input` is handed over in pieces of `chunk` bytes,
// and what is written is appended to `output`.
ConsoleBinding MemoryBinding(std::string_view input, std::string& output,
                             const TextEncoding& encoding = TextEncoding::Utf8, std::size_t chunk = 4096);

// Plays a whole game on `binding` from a fresh game state, seeded with
// `seed`, and returns its exit status.
int PlayFreshGame(const ConsoleBinding& binding, std::uint32_t seed);

// Plays `input` from a fresh game state; the input is handed over in pieces
// of `chunk` bytes, to try line ends that straddle two reads.
PlayResult PlayInMemory(std::string_view input, std::uint32_t seed, const TextEncoding& encoding = TextEncoding::Utf8,
                        std::size_t chunk = 4096);

// What the game had written when it asked for more input, and the line it
// was then handed: empty when the input had run out, or for what was
// written after the last read.
struct Exchange {
  std::string Written;
  std::string Typed;
};

// Plays `input` from a fresh game state, handing it over one line per read
// as a terminal does, so that each line is seen after the prompt it
// answers.
std::vector<Exchange> PlayLineByLine(std::string_view input, std::uint32_t seed);

// Runs `body` on a memory console, outside the game, and returns its output.
std::string OnMemoryConsole(std::string_view input, const std::function<void()>& body,
                            const TextEncoding& encoding = TextEncoding::Utf8);
