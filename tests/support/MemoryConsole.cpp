/*
 * Puts callbacks on memory in place of the console's streams and runs the game or a given body on
 * them. The bindings keep views of the input and references to the output, so both must outlive
 * the run. Whole games go through PlayFreshGame, which resets the state shared by the process and
 * pins the clock to the seed; OnMemoryConsole does neither.
 */
#include "MemoryConsole.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/ConsoleBackend.h"
#include "game/GameState.h"
#include "game/MainLoop.h"
#include "game/Random.h"
#include "support/ExpectedText.h"
#include "support/GameSeams.h"

namespace {

void MarkPauseAndClear(ConsoleBinding& binding) {
  binding.Pause = [] { WriteRaw(PauseMark); };
  binding.Clear = [] { WriteRaw(ClearMark); };
}

}  // namespace

ConsoleBinding MemoryBinding(std::string_view input, std::string& output, const TextEncoding& encoding,
                             std::size_t chunk) {
  ConsoleBinding binding;
  // Mutable, because the captured view is itself the read position: each call cuts off what it
  // handed over, and once it is empty the calls return 0.
  binding.ReadInput = [input, chunk](char* buffer, std::size_t size) mutable {
    const std::size_t count = std::min({size, chunk, input.size()});
    std::memcpy(buffer, input.data(), count);
    input.remove_prefix(count);
    return count;
  };
  binding.WriteOutput = [&output](std::string_view bytes) {
    output.append(bytes);
    return true;
  };
  MarkPauseAndClear(binding);
  binding.Encoding = encoding;
  return binding;
}

ConsoleBinding PipeLikeBinding(std::function<std::size_t(char* buffer, std::size_t size)> read,
                               std::function<bool(std::string_view bytes)> write, const TextEncoding& encoding) {
  ConsoleBinding binding;
  binding.ReadInput = std::move(read);
  binding.WriteOutput = std::move(write);
  binding.Pause = [] { WriteText(KeyRequest); };
  binding.Clear = [] { WriteRaw("\f"); };
  binding.Encoding = encoding;
  return binding;
}

// The reset and the pin come before the run, so that nothing of an earlier game shows in this one.
// The pin is given up afterwards, so that the seed does not carry over to later code.
int PlayFreshGame(const ConsoleBinding& binding, std::uint32_t seed) {
  ResetGameState();
  PinClock(seed);
  const int status = RunOnConsole(binding, PlayGame);
  PinClock(std::nullopt);
  return status;
}

PlayResult PlayInMemory(std::string_view input, std::uint32_t seed, const TextEncoding& encoding, std::size_t chunk) {
  PlayResult result;
  result.Status = PlayFreshGame(MemoryBinding(input, result.Output, encoding, chunk), seed);
  return result;
}

std::vector<Exchange> PlayLineByLine(std::string_view input, std::uint32_t seed) {
  // One exchange is there from the start, to hold what is written before the first read.
  std::vector<Exchange> exchanges(1);
  ConsoleBinding binding;
  binding.ReadInput = [&exchanges, input](char* buffer, std::size_t size) mutable {
    const std::size_t newline = input.find('\n');
    // The LF goes with its line, and a last line without one is handed over as it is. "e\ny" gives
    // reads of 2, 1 and then 0 bytes. A line longer than the buffer takes several reads, each an
    // exchange of its own.
    const std::size_t count = std::min(size, newline == std::string_view::npos ? input.size() : newline + 1);
    std::memcpy(buffer, input.data(), count);
    exchanges.back().Typed = input.substr(0, count);
    input.remove_prefix(count);
    // Later output belongs to the next prompt, so the exchange is closed only after Typed is set.
    exchanges.emplace_back();
    return count;
  };
  binding.WriteOutput = [&exchanges](std::string_view bytes) {
    exchanges.back().Written.append(bytes);
    return true;
  };
  MarkPauseAndClear(binding);
  PlayFreshGame(binding, seed);
  // The exchange opened by the last read was never given a line; it stays only if something was
  // written after that read.
  if (exchanges.back().Written.empty()) {
    exchanges.pop_back();
  }
  return exchanges;
}

std::string OnMemoryConsole(std::string_view input, const std::function<void()>& body, const TextEncoding& encoding) {
  std::string output;
  RunOnConsole(MemoryBinding(input, output, encoding, 4096), body);
  return output;
}
