// The game's own cost, without the system: one turn, and a 1,000-turn
// session, played through the library on memory buffers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "console/ConsoleBackend.h"
#include "console/TextCodeset.h"
#include "game/CommandReader.h"
#include "game/GameState.h"
#include "game/MainLoop.h"
#include "game/Random.h"
#include "game/Rooms.h"
#include "support/GameSeams.h"

namespace {

constexpr std::uint32_t SessionSeed = 20260101;
constexpr int SessionTurns = 1000;
constexpr std::string_view FerryEnd = "擺渡人拉拉：再見！\n請按任意鍵繼續……\n";

struct MemoryStreams {
  std::string_view Input;
  std::string Output;
  std::size_t Writes = 0;
};

// Pauses and clears give the bytes the program writes to a pipe, so the
// memory output is what a redirected run would show.
ConsoleBinding MemoryBinding(MemoryStreams& streams, const TextEncoding& encoding) {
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
std::string PlayOneTurn(const TextEncoding& encoding, std::size_t* writes = nullptr) {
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

// --- Games made by playing along: whenever the game asks for a line, the
// next one is chosen from the game state, as a player looking at the screen
// would, and kept as the game's script.

struct Recorder {
  std::string Script;
  std::string Output;
  std::size_t Writes = 0;
  std::size_t Lines = 0;
  int Turns = 0;
  std::uint64_t Choice = 7;
};

using LineChooser = std::string_view (*)(Recorder&);

std::size_t Below(std::uint64_t& state, std::uint64_t n) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<std::size_t>((state >> 33) % n);
}

Recorder PlayAlong(std::uint32_t seed, std::uint64_t choiceSeed, LineChooser nextLine) {
  Recorder recorder;
  recorder.Choice = choiceSeed;
  ConsoleBinding binding;
  binding.ReadInput = [&recorder, nextLine](char* buffer, std::size_t size) {
    const std::string_view line = nextLine(recorder);
    const std::size_t count = std::min(size, line.size());
    std::memcpy(buffer, line.data(), count);
    recorder.Script.append(line.substr(0, count));
    recorder.Lines += count > 0 ? 1 : 0;
    return count;
  };
  binding.WriteOutput = [&recorder](std::string_view bytes) {
    // Every turn shows the room's exits.
    if (bytes.starts_with("此地的出口有(")) {
      ++recorder.Turns;
    }
    recorder.Output.append(bytes);
    ++recorder.Writes;
    return true;
  };
  binding.Pause = [] {
    WriteText("請按任意鍵繼續……");
    EndLine();
  };
  binding.Clear = [] { WriteRaw("\f"); };
  ResetGame(seed);
  RunOnConsole(binding, PlayGame);
  return recorder;
}

// The session of BM_Session: turns of every kind, the ferry after the last.
std::string_view NextSessionLine(Recorder& recorder) {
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

Recorder RecordSession() { return PlayAlong(SessionSeed, 7, NextSessionLine); }

// --- The process benchmark's script (--write-script): a long game whose
// lines also hold what players get wrong, in proportions of their own.

struct Weighted {
  std::size_t Weight;
  std::string_view Line;
};

std::string_view Pick(std::uint64_t& state, std::initializer_list<Weighted> choices) {
  std::size_t total = 0;
  for (const Weighted& choice : choices) {
    total += choice.Weight;
  }
  if (total == 0) {
    return {};
  }
  std::size_t roll = Below(state, total);
  for (const Weighted& choice : choices) {
    if (roll < choice.Weight) {
      return choice.Line;
    }
    roll -= choice.Weight;
  }
  return {};
}

template <std::size_t N>
std::string_view PickAny(std::uint64_t& state, const std::string_view (&lines)[N]) {
  return lines[Below(state, N)];
}

// Lines the command reader answers with "wrong input". None holds a y or Y,
// so none boards the ferry should it meet the death prompt.
constexpr std::string_view WrongInput[] = {"E\n",        " e\n",   "e \n",    "\n",           "look\n",  "gets\n",
                                           "getcoins\n", "Quit\n", "FIGHT\n", "get\tcoins\n", "north\n", "ee\n"};
constexpr std::string_view PickUps[] = {"get coins\n",     "g coins\n", "get\n",  "g\n",
                                        "get   coins  \n", "g \n",      "get  \n"};
constexpr std::string_view RefusedPickUps[] = {"get gold\n", "g x\n", "get Coins\n", "get gold coins\n"};

std::size_t ScriptLines = 200000;
// Seeds the script's own choices, apart from the game's draws.
constexpr std::uint64_t ScriptChoiceSeed = 20260101;

std::string_view NextScriptLine(Recorder& recorder) {
  // The last two lines end the game from either state: "quit" is only more
  // wrong answers at the death prompt, then "y" boards the ferry.
  if (recorder.Lines + 2 >= ScriptLines) {
    return recorder.Lines + 2 == ScriptLines ? "quit\n" : (recorder.Lines + 1 == ScriptLines ? "y\n" : "");
  }
  std::uint64_t& c = recorder.Choice;
  if (EventState == EVENT_DEAD) {
    // Read one non-blank byte at a time, until an n or N revives.
    return Pick(
        c,
        {{40, "n\n"}, {15, "N\n"}, {10, "no\n"}, {10, "xn\n"}, {8, "abc\n"}, {7, "\n"}, {5, "  n\n"}, {5, "Nope\n"}});
  }
  // The draws come in a fixed order (the direction, each list's own pick,
  // then the choice), so that one seed always makes one script.
  const std::string_view direction = Pick(c, {{1, "e\n"}, {1, "w\n"}, {1, "s\n"}, {1, "n\n"}});
  if (EventState == EVENT_ENEMY) {
    const std::string_view wrong = PickAny(c, WrongInput);
    return Pick(c, {{40, "fight\n"},
                    {30, "flee\n"},
                    {15, "drop\n"},
                    {6, direction},
                    {4, "get coins\n"},
                    {3, wrong},
                    {2, "quit\n"}});
  }
  if (EventState == EVENT_COINS) {
    const std::string_view pickUp = PickAny(c, PickUps);
    const std::string_view refused = PickAny(c, RefusedPickUps);
    const std::string_view wrong = PickAny(c, WrongInput);
    return Pick(c, {{60, pickUp}, {20, direction}, {8, refused}, {6, wrong}, {4, "fight\n"}, {2, "flee\n"}});
  }
  const std::string_view wrong = PickAny(c, WrongInput);
  return Pick(
      c,
      {{80, direction}, {4, "get coins\n"}, {3, "fight\n"}, {3, "flee\n"}, {3, "drop\n"}, {5, wrong}, {2, "quit\n"}});
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Writes DIR/script.txt, DIR/expected.txt (the game's output in UTF-8, as a
// pipe receives it) and DIR/expected-writes.txt (its count of write calls).
int WriteScript(const std::string& dir, std::uint32_t seed, std::uint64_t choiceSeed) {
  const Recorder recorded = PlayAlong(seed, choiceSeed, NextScriptLine);
  if (recorded.Lines != ScriptLines || !recorded.Output.ends_with(FerryEnd)) {
    (void)std::fprintf(stderr, "ninerooms_session_bench: the script did not end at the ferry on its last line\n");
    return 1;
  }
  if (!WriteFile(dir + "/script.txt", recorded.Script) || !WriteFile(dir + "/expected.txt", recorded.Output) ||
      !WriteFile(dir + "/expected-writes.txt", std::to_string(recorded.Writes) + "\n")) {
    (void)std::fprintf(stderr, "ninerooms_session_bench: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}

const Recorder& Recorded() {
  static const Recorder recorded = RecordSession();
  return recorded;
}

MemoryStreams Replay(const TextEncoding& encoding) {
  MemoryStreams streams;
  streams.Input = Recorded().Script;
  ResetGame(SessionSeed);
  RunOnConsole(MemoryBinding(streams, encoding), PlayGame);
  return streams;
}

void BM_Session(benchmark::State& state) {
  const std::string& script = Recorded().Script;
  MemoryStreams streams;
  const ConsoleBinding binding = MemoryBinding(streams, EncodingArg(state));
  // Google Benchmark's loop: the variable is there to be unused.
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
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
    (void)std::fprintf(stderr, "ninerooms_session_bench: %s\n", what);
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
  const MemoryStreams replayed = Replay(TextEncoding::Utf8);
  const MemoryStreams big5 = Replay(TextEncoding::Big5);
  const std::string& utf8 = replayed.Output;
  ok &= Check(recorded.Turns == SessionTurns, "the session does not have its turns");
  ok &= Check(utf8 == recorded.Output && replayed.Writes == recorded.Writes,
              "the replayed session differs from the recorded one");
  ok &= Check(SameInBig5(utf8, big5.Output) && big5.Writes == replayed.Writes,
              "the session in Big5 is not the session in UTF-8");
  ok &= Check(utf8.ends_with(FerryEnd), "the session does not end at the ferry");
  // A mixed session: every kind of encounter comes up.
  for (const char* part :
       {"你撿起了 ", "你掠奪了丁丁的屍體", "你掛了！Game Over！", "你成功地逃跑了！", "你逃跑失敗了！",
        "丁丁心情不錯放了你一馬。", "Oru大神以巫師的神力使你原地復活！", "已到了盡頭！", "錯誤的輸入！"}) {
    ok &= Check(Occurrences(utf8, part) > 0, part);
  }
  if (ok) {
    std::printf(
        "the games are as planned: one turn %zu bytes in %zu writes; the %d-turn session %zu bytes (%zu in Big5) "
        "in %zu writes\n",
        turn.size(), turnWrites, SessionTurns, utf8.size(), big5.Output.size(), replayed.Writes);
  }
  return ok;
}

}  // namespace

// Options of its own, before Google Benchmark's:
//   --check     checks the games and prints their sizes, and times nothing
//   --write-script=DIR [--script-lines=N] [--script-seed=S]
//               writes the process benchmark's script and its expected output
int main(int argc, char** argv) {
  bool checkOnly = false;
  std::string scriptDir;
  std::uint32_t scriptSeed = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--check") {
      checkOnly = true;
    } else if (arg.starts_with("--write-script=")) {
      scriptDir = std::string(arg.substr(std::strlen("--write-script=")));
    } else if (arg.starts_with("--script-lines=")) {
      ScriptLines = std::stoul(std::string(arg.substr(std::strlen("--script-lines="))));
    } else if (arg.starts_with("--script-seed=")) {
      scriptSeed = static_cast<std::uint32_t>(std::stoul(std::string(arg.substr(std::strlen("--script-seed=")))));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  argc = kept;
  if (!scriptDir.empty()) {
    return ScriptLines < 2 ? 2 : WriteScript(scriptDir, scriptSeed, ScriptChoiceSeed);
  }
  if (!CheckGames()) {
    return 1;
  }
  if (checkOnly) {
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
