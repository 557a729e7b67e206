// The game's own cost, without the system: one turn, and a 1,000-turn
// session, played through the library on memory buffers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "console/ConsoleBackend.h"
#include "game/CommandReader.h"
#include "game/GameState.h"
#include "game/MainLoop.h"
#include "game/Random.h"
#include "game/Rooms.h"

namespace {

constexpr std::uint32_t SessionSeed = 20260101;
constexpr int SessionTurns = 1000;

struct MemoryStreams {
  std::string_view Input;
  std::string Output;
  std::size_t Writes = 0;
};

// Pauses and clears give the bytes the program writes to a pipe, so the
// memory output is what a redirected run would show.
ConsoleBinding MemoryBinding(MemoryStreams& streams, TextEncoding encoding) {
  ConsoleBinding binding;
  binding.ReadInput = [&streams](char* buffer, std::size_t size) {
    const std::size_t count = std::min(size, streams.Input.size());
    std::memcpy(buffer, streams.Input.data(), count);
    streams.Input.remove_prefix(count);
    return count;
  };
  binding.WriteOutput = [&streams](std::string_view bytes) {
    streams.Output.append(bytes);
    ++streams.Writes;
    return true;
  };
  binding.Pause = [] {
    WriteText("請按任意鍵繼續……");
    EndLine();
  };
  binding.Clear = [] { WriteRaw("\f"); };
  binding.Encoding = encoding;
  return binding;
}

TextEncoding EncodingArg(const benchmark::State& state) {
  return state.range(0) == 0 ? TextEncoding::Utf8 : TextEncoding::Big5;
}

void ResetGame(std::uint32_t seed) {
  Gold = 0;
  EventState = EVENT_NONE;
  FoundCoins = 0;
  PinClock(seed);
}

// --- One turn: the room, an event that leaves coins, "get coins", "n".

RoomTexts TurnRooms;
std::int32_t TurnX = 1;
std::int32_t TurnY = 1;
std::uint32_t TurnSeed = 0;

void OneTurn() {
  SeedRandom(TurnSeed);
  TurnX = TurnY = 1;
  ShowRoom(TurnRooms, TurnX, TurnY);
  RollEvent();
  ReadCommand(TurnX, TurnY);
}

// The first seed whose first draw brings coins.
std::uint32_t SeedForCoins() {
  for (std::uint32_t seed = 1;; ++seed) {
    SeedRandom(seed);
    if (Random() % 3 == EVENT_COINS) {
      return seed;
    }
  }
}

void BM_OneTurn(benchmark::State& state) {
  SetupRooms(TurnRooms);
  TurnSeed = SeedForCoins();
  const std::string_view input = "get coins\nn\n";
  MemoryStreams streams;
  const ConsoleBinding binding = MemoryBinding(streams, EncodingArg(state));
  for (auto _ : state) {
    ResetGame(TurnSeed);
    streams.Input = input;
    streams.Output.clear();
    RunOnConsole(binding, OneTurn);
    benchmark::DoNotOptimize(streams.Output.data());
  }
  // The turn must have been the one described: coins taken, then a move.
  if (TurnY != 2 || EventState != EVENT_NONE || Gold == 0 || !streams.Input.empty()) {
    state.SkipWithError("the turn did not go as planned");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(streams.Output.size()));
  state.counters["writes/turn"] = static_cast<double>(streams.Writes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneTurn)->ArgName("big5")->Arg(0)->Arg(1);

// --- A session: the script is made once by playing along with the game
// (it looks at the game state whenever the game asks for a line), then
// replayed from memory in the timed loop.

struct Recorder {
  std::string Script;
  int Turns = 0;
  std::uint64_t Choice = 7;
};
std::size_t Below(std::uint64_t& state, std::uint64_t n) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<std::size_t>((state >> 33) % n);
}

std::string_view NextLine(Recorder& recorder) {
  if (recorder.Turns >= SessionTurns) {
    return EventState == EVENT_DEAD ? "y\n" : "quit\n";
  }
  if (EventState == EVENT_DEAD) {
    return "n\n";
  }
  if (EventState == EVENT_ENEMY) {
    constexpr std::string_view answers[] = {"fight\n", "fight\n", "flee\n", "flee\n", "drop\n"};
    return answers[Below(recorder.Choice, std::size(answers))];
  }
  if (EventState == EVENT_COINS) {
    return "get coins\n";
  }
  constexpr std::string_view moves[] = {"e\n", "w\n", "s\n", "n\n", "look\n"};
  return moves[Below(recorder.Choice, std::size(moves))];
}

std::string RecordSession(std::string& output) {
  Recorder recorder;
  ConsoleBinding binding;
  binding.ReadInput = [&recorder](char* buffer, std::size_t size) {
    const std::string_view line = NextLine(recorder);
    const std::size_t count = std::min(size, line.size());
    std::memcpy(buffer, line.data(), count);
    recorder.Script.append(line.substr(0, count));
    return count;
  };
  binding.WriteOutput = [&recorder, &output](std::string_view bytes) {
    // Every turn shows the room's exits.
    if (bytes.starts_with("此地的出口有(")) {
      ++recorder.Turns;
    }
    output.append(bytes);
    return true;
  };
  binding.Pause = [] {
    WriteText("請按任意鍵繼續……");
    EndLine();
  };
  binding.Clear = [] { WriteRaw("\f"); };
  ResetGame(SessionSeed);
  RunOnConsole(binding, PlayGame);
  return recorder.Script;
}

void BM_Session(benchmark::State& state) {
  std::string recorded;
  const std::string script = RecordSession(recorded);
  MemoryStreams streams;
  const ConsoleBinding binding = MemoryBinding(streams, EncodingArg(state));
  std::size_t writes = 0;
  for (auto _ : state) {
    ResetGame(SessionSeed);
    streams.Input = script;
    streams.Output.clear();
    streams.Writes = 0;
    RunOnConsole(binding, PlayGame);
    writes = streams.Writes;
    benchmark::DoNotOptimize(streams.Output.data());
  }
  // The replay must be the recorded game, played to the ferry.
  if (EncodingArg(state) == TextEncoding::Utf8 && streams.Output != recorded) {
    state.SkipWithError("the replay differs from the recorded session");
  }
  if (!streams.Input.empty() && streams.Input != "\n") {
    state.SkipWithError("the replay stopped before the end of its script");
  }
  state.SetItemsProcessed(state.iterations() * SessionTurns);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(streams.Output.size()));
  state.counters["lines"] = static_cast<double>(std::count(script.begin(), script.end(), '\n'));
  state.counters["writes"] = static_cast<double>(writes);
}
BENCHMARK(BM_Session)->ArgName("big5")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
