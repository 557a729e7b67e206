// libFuzzer target: any input played through the game library, with the
// seed and the encoding taken from the input. After every command (before
// each read, and at each line the game writes) the game state must hold:
// Gold never negative, EventState one of the four codes, FoundCoins within
// 0..500. The position is the main loop's own: it is seen where the game
// shows it, in the room line and the exits line that ShowRoom writes, which
// must name a cell of the grid, agree with each other, and move by at most
// one step from the room shown before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "console/TextCodeset.h"
#include "game/GameState.h"
#include "support/MemoryConsole.h"

namespace {

[[noreturn]] void Broken(const char* what, const std::string& detail = "") {
  (void)std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

void CheckState() {
  if (Gold < 0) {
    Broken("Gold is negative:", std::to_string(Gold));
  }
  if (EventState != EVENT_NONE && EventState != EVENT_COINS && EventState != EVENT_ENEMY && EventState != EVENT_DEAD) {
    Broken("EventState is no event code:", std::to_string(EventState));
  }
  if (FoundCoins < 0 || FoundCoins > 500) {
    Broken("FoundCoins is out of 0..500:", std::to_string(FoundCoins));
  }
}

// A text the fuzzer looks for, in the encoding played.
std::string InEncoding(const std::string& utf8, const TextEncoding& encoding) {
  const std::optional<std::string> converted = ConvertFromUtf8(utf8, encoding);
  if (!converted) {
    Broken("cannot convert", utf8);
  }
  return *converted;
}

struct RoomLines {
  std::string Name[3][3];   // [X][Y]
  std::string Exits[3][3];  // [X][Y]
};

RoomLines RoomLinesIn(const TextEncoding& encoding) {
  const char* const names[3][3] = {
      {"這裡是左下角的房間。", "這裡是左邊的房間。", "這裡是左上角的房間。"},
      {"這裡是正下方的房間。", "這裡是中間的房間。", "這裡是正上方的房間。"},
      {"這裡是右下角的房間。", "這裡是右邊的房間。", "這裡是右上角的房間。"},
  };
  RoomLines lines;
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      std::string exits = "此地的出口有( ";
      exits += x < 2 ? "e：東方 " : "";
      exits += x > 0 ? "w：西方 " : "";
      exits += y > 0 ? "s：南方 " : "";
      exits += y < 2 ? "n：北方 " : "";
      exits += ")";
      lines.Name[x][y] = InEncoding(names[x][y], encoding);
      lines.Exits[x][y] = InEncoding(exits, encoding);
    }
  }
  return lines;
}

const RoomLines Utf8Rooms = RoomLinesIn(TextEncoding::Utf8);
const RoomLines Big5Rooms = RoomLinesIn(TextEncoding::Big5);

// Follows the output line by line.
struct Watcher {
  const RoomLines* Rooms = nullptr;
  std::string Partial;
  int X = 1;
  int Y = 1;
  bool RoomShown = false;
  int ExitsDue = -1;  // the cell whose exits line must come next, as X * 3 + Y
};

void SeeLine(Watcher& Watch, std::string_view line) {
  while (!line.empty() && line.front() == '\f') {
    line.remove_prefix(1);
  }
  if (Watch.ExitsDue >= 0) {
    const int x = Watch.ExitsDue / 3;
    const int y = Watch.ExitsDue % 3;
    if (line != Watch.Rooms->Exits[x][y]) {
      Broken("the exits line does not fit the room:", std::string(line));
    }
    Watch.ExitsDue = -1;
    return;
  }
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      if (line == Watch.Rooms->Name[x][y]) {
        const int step = std::abs(x - Watch.X) + std::abs(y - Watch.Y);
        if ((!Watch.RoomShown && step != 0) || step > 1) {
          Broken("the position jumped to", std::to_string(x) + "," + std::to_string(y));
        }
        Watch.X = x;
        Watch.Y = y;
        Watch.RoomShown = true;
        Watch.ExitsDue = x * 3 + y;
        return;
      }
    }
  }
}

bool SeeOutput(Watcher& Watch, std::string_view bytes) {
  Watch.Partial.append(bytes);
  std::size_t start = 0;
  for (std::size_t end = Watch.Partial.find('\n'); end != std::string::npos; end = Watch.Partial.find('\n', start)) {
    SeeLine(Watch, std::string_view(Watch.Partial).substr(start, end - start));
    start = end + 1;
  }
  Watch.Partial.erase(0, start);
  CheckState();
  return true;
}

// One line per read, as a terminal gives them, so that each read comes
// after the last command has done all it does.
std::size_t ReadTyped(std::string_view& Typed, char* buffer, std::size_t size) {
  CheckState();
  if (Typed.empty()) {
    return 0;
  }
  const std::size_t newline = Typed.find('\n');
  const std::size_t count = std::min(size, newline == std::string_view::npos ? Typed.size() : newline + 1);
  std::memcpy(buffer, Typed.data(), count);
  Typed.remove_prefix(count);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Four bytes of seed, one whose low bit picks Big5, then what is typed.
  std::uint32_t seed = 0;
  std::memcpy(&seed, data, std::min<std::size_t>(size, 4));
  const TextEncoding encoding = size > 4 && (data[4] & 1) != 0 ? TextEncoding::Big5 : TextEncoding::Utf8;
  std::string_view typed =
      size > 5 ? std::string_view(reinterpret_cast<const char*>(data) + 5, size - 5) : std::string_view();
  Watcher Watch;
  Watch.Rooms = encoding == TextEncoding::Big5 ? &Big5Rooms : &Utf8Rooms;

  const ConsoleBinding binding =
      PipeLikeBinding([&typed](char* buffer, std::size_t count) { return ReadTyped(typed, buffer, count); },
                      [&Watch](std::string_view bytes) { return SeeOutput(Watch, bytes); }, encoding);

  // A script in UTF-16 is refused with status 1 at the first read; every
  // other input ends the game with 0.
  const bool utf16 = typed.starts_with("\xFF\xFE") || typed.starts_with("\xFE\xFF");
  const int status = PlayFreshGame(binding, seed);
  CheckState();
  if (status != (utf16 ? 1 : 0)) {
    Broken("the game ended with status", std::to_string(status));
  }
  if (!Watch.RoomShown || Watch.ExitsDue >= 0) {
    Broken("the first room was not shown whole");
  }
  return 0;
}
