// The game's own cost, without the system: one turn, and a 1,000-turn
// session, played through the library on memory buffers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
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
  ResetGameState();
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

const std::string_view TurnInput = "get coins\nn\n";

// The first seed whose first draw brings coins.
std::uint32_t SeedForCoins() {
  for (std::uint32_t seed = 1;; ++seed) {
    SeedRandom(seed);
    if (Random() % 3 == EVENT_COINS) {
      return seed;
    }
  }
}

// Plays the turn once on a memory console and returns what it wrote.
std::string PlayOneTurn(TextEncoding encoding, std::size_t* writes = nullptr) {
  MemoryStreams streams;
  streams.Input = TurnInput;
  ResetGame(TurnSeed);
  RunOnConsole(MemoryBinding(streams, encoding), OneTurn);
  if (writes != nullptr) {
    *writes = streams.Writes;
  }
  return streams.Output;
}

// The timed turns run inside one console run, as the turns of a game do:
// texts converted on the first turn stay converted.
void BM_OneTurn(benchmark::State& state) {
  MemoryStreams streams;
  RunOnConsole(MemoryBinding(streams, EncodingArg(state)), [&state, &streams] {
    for (auto _ : state) {
      ResetGame(TurnSeed);
      streams.Input = TurnInput;
      streams.Output.clear();
      streams.Writes = 0;
      OneTurn();
      benchmark::DoNotOptimize(streams.Output.data());
    }
  });
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(streams.Output.size()));
  state.counters["writes"] = static_cast<double>(streams.Writes);
}
BENCHMARK(BM_OneTurn)->ArgName("big5")->Arg(0)->Arg(1);

// --- A session: the script is made once by playing along with the game
// (it looks at the game state whenever the game asks for a line), then
// replayed from memory in the timed loop.

struct Recorder {
  std::string Script;
  std::string Output;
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

Recorder RecordSession() {
  Recorder recorder;
  ConsoleBinding binding;
  binding.ReadInput = [&recorder](char* buffer, std::size_t size) {
    const std::string_view line = NextLine(recorder);
    const std::size_t count = std::min(size, line.size());
    std::memcpy(buffer, line.data(), count);
    recorder.Script.append(line.substr(0, count));
    return count;
  };
  binding.WriteOutput = [&recorder](std::string_view bytes) {
    // Every turn shows the room's exits.
    if (bytes.starts_with("此地的出口有(")) {
      ++recorder.Turns;
    }
    recorder.Output.append(bytes);
    return true;
  };
  binding.Pause = [] {
    WriteText("請按任意鍵繼續……");
    EndLine();
  };
  binding.Clear = [] { WriteRaw("\f"); };
  ResetGame(SessionSeed);
  RunOnConsole(binding, PlayGame);
  return recorder;
}

const Recorder& Recorded() {
  static const Recorder recorded = RecordSession();
  return recorded;
}

std::string Replay(TextEncoding encoding) {
  MemoryStreams streams;
  streams.Input = Recorded().Script;
  ResetGame(SessionSeed);
  RunOnConsole(MemoryBinding(streams, encoding), PlayGame);
  return streams.Output;
}

void BM_Session(benchmark::State& state) {
  const std::string& script = Recorded().Script;
  MemoryStreams streams;
  const ConsoleBinding binding = MemoryBinding(streams, EncodingArg(state));
  for (auto _ : state) {
    ResetGame(SessionSeed);
    streams.Input = script;
    streams.Output.clear();
    streams.Writes = 0;
    RunOnConsole(binding, PlayGame);
    benchmark::DoNotOptimize(streams.Output.data());
  }
  state.SetItemsProcessed(state.iterations() * SessionTurns);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(streams.Output.size()));
  state.counters["lines"] = static_cast<double>(std::count(script.begin(), script.end(), '\n'));
  state.counters["writes"] = static_cast<double>(streams.Writes);
}
BENCHMARK(BM_Session)->ArgName("big5")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// --- Before anything is timed: the turn and the session are the games
// they are meant to be, in both encodings, or the figures mean nothing.

bool Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "ninerooms_session_bench: %s\n", what);
  }
  return holds;
}

std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

bool SameInBig5(const std::string& utf8, const std::string& big5) {
  const std::optional<std::string> converted = ConvertFromUtf8(utf8, TextEncoding::Big5);
  return converted && *converted == big5;
}

bool CheckGames() {
  SetupRooms(TurnRooms);
  TurnSeed = SeedForCoins();
  std::size_t turnWrites = 0;
  const std::string turn = PlayOneTurn(TextEncoding::Utf8, &turnWrites);
  bool ok = Check(TurnY == 2 && EventState == EVENT_NONE && Gold > 0 && Occurrences(turn, "你撿起了 ") == 1,
                  "the turn did not take the coins and walk north");
  ok &= Check(turn.ends_with("接下來該做什麼好呢？\n\f") && turnWrites == 11, "the turn did not end as planned");
  ok &= Check(SameInBig5(turn, PlayOneTurn(TextEncoding::Big5)), "the turn in Big5 is not the turn in UTF-8");

  const Recorder& recorded = Recorded();
  const std::string utf8 = Replay(TextEncoding::Utf8);
  ok &= Check(recorded.Turns == SessionTurns, "the session does not have its turns");
  ok &= Check(utf8 == recorded.Output, "the replayed session differs from the recorded one");
  ok &= Check(SameInBig5(utf8, Replay(TextEncoding::Big5)), "the session in Big5 is not the session in UTF-8");
  ok &= Check(utf8.ends_with("擺渡人拉拉：再見！\n請按任意鍵繼續……\n"), "the session does not end at the ferry");
  // A mixed session: every kind of encounter comes up.
  for (const char* part :
       {"你撿起了 ", "你掠奪了丁丁的屍體", "你掛了！Game Over！", "你成功地逃跑了！", "你逃跑失敗了！",
        "丁丁心情不錯放了你一馬。", "Oru大神以巫師的神力使你原地復活！", "已到了盡頭！", "錯誤的輸入！"}) {
    ok &= Check(Occurrences(utf8, part) > 0, part);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!CheckGames()) {
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
