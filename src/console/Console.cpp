// The console core, shared by every platform: line reading with bounded
// memory, output assembled per line and sent in one write, and the text
// conversion cache.
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "ConsoleBackend.h"

namespace {

// Thrown by the console only, to unwind the game when its input or output
// is gone; caught by RunOnConsole alone.
struct ConsoleEnded {
  int Status;
};

// A line is kept whole up to this size. Beyond it the rest is read and
// dropped: no command is that long, so it cannot change the answer.
constexpr std::size_t MaxLineBytes = std::size_t{64} * 1024;
// Longer runs of blanks are shortened to this many. Blanks only separate
// words, so a shortened run means the same to every command; without this a
// line of blanks followed by a word would not fit in the bound above.
constexpr std::size_t MaxBlankRun = std::size_t{4} * 1024;

ConsoleBinding Bound;
std::string Pending;
std::array<char, std::size_t{64} * 1024> Input;
std::size_t InputPos = 0;
std::size_t InputEnd = 0;
// The answer character was taken from a line whose rest is still unread.
bool MidLine = false;

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> Converted;

bool FillInput() {
  InputPos = 0;
  InputEnd = Bound.ReadInput(Input.data(), Input.size());
  return InputEnd > 0;
}

bool HaveInput() { return InputPos < InputEnd || FillInput(); }

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

const std::string& ConvertedText(std::string_view text) {
  const auto found = Converted.find(text);
  if (found != Converted.end()) {
    return found->second;
  }
  std::optional<std::string> bytes = ConvertFromUtf8(text, Bound.Encoding);
  if (!bytes) {
    // Every text is a literal of the game, so this is a bug, not bad input.
    (void)std::fprintf(stderr, "ninerooms: no form in the console encoding for \"%.*s\"\n",
                       static_cast<int>(text.size()), text.data());
    std::abort();
  }
  return Converted.emplace(std::string(text), std::move(*bytes)).first->second;
}

template <typename Number>
void WriteNumber(Number number) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  Pending.append(digits.data(), result.ptr);
}

}  // namespace

int RunOnConsole(const ConsoleBinding& binding, void (*game)()) {
  Bound = binding;
  Pending.clear();
  Converted.clear();
  InputPos = InputEnd = 0;
  MidLine = false;
  int status = 0;
  try {
    game();
    FlushOutput();
  } catch (const ConsoleEnded& ended) {
    status = ended.Status;
  }
  Pending.clear();
  return status;
}

void WriteRaw(std::string_view bytes) { Pending.append(bytes); }

void FlushOutput() {
  if (Pending.empty()) {
    return;
  }
  const bool written = Bound.WriteOutput(Pending);
  Pending.clear();
  if (!written) {
    throw ConsoleEnded{1};
  }
}

void EndOfInput() {
  FlushOutput();
  throw ConsoleEnded{0};
}

void WriteText(std::string_view text) {
  if (Bound.Encoding == TextEncoding::Utf8 || IsAscii(text)) {
    Pending.append(text);
  } else {
    Pending.append(ConvertedText(text));
  }
}

void WriteText(const char* text) { WriteText(std::string_view(text)); }
void WriteText(const std::string& text) { WriteText(std::string_view(text)); }
void WriteText(std::int16_t number) { WriteNumber(number); }
void WriteText(std::int32_t number) { WriteNumber(number); }
void WriteText(std::int64_t number) { WriteNumber(number); }

void EndLine() {
  Pending.push_back('\n');
  FlushOutput();
}

std::string ReadLine() {
  if (!HaveInput()) {
    EndOfInput();
  }
  std::string line;
  std::size_t blankRun = 0;
  bool endsInStoredCr = false;
  bool endedByNewline = false;
  while (HaveInput()) {
    const char* start = Input.data() + InputPos;
    const std::size_t available = InputEnd - InputPos;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t count = newline != nullptr ? static_cast<std::size_t>(newline - start) : available;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = start[i];
      endsInStoredCr = false;
      if (c == ' ') {
        if (++blankRun > MaxBlankRun) {
          continue;
        }
      } else {
        blankRun = 0;
      }
      if (line.size() < MaxLineBytes) {
        line.push_back(c);
        endsInStoredCr = c == '\r';
      }
    }
    InputPos += count;
    if (newline != nullptr) {
      ++InputPos;
      endedByNewline = true;
      break;
    }
  }
  // CR LF is one line end; a CR anywhere else stays in the line.
  if (endedByNewline && endsInStoredCr) {
    line.pop_back();
  }
  MidLine = false;
  return line;
}

char ReadAnswerChar() {
  for (;;) {
    if (!HaveInput()) {
      EndOfInput();
    }
    const char c = Input[InputPos++];
    if (std::strchr(" \t\n\v\f\r", c) == nullptr || c == '\0') {
      MidLine = true;
      return c;
    }
  }
}

void DiscardPendingInput() {
  if (!MidLine) {
    return;
  }
  MidLine = false;
  // The answer line's end may not have arrived yet; its end of input is
  // left for the next read to find.
  while (HaveInput()) {
    const char* start = Input.data() + InputPos;
    const std::size_t available = InputEnd - InputPos;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    if (newline != nullptr) {
      InputPos += static_cast<std::size_t>(newline - start) + 1;
      return;
    }
    InputPos = InputEnd;
  }
}

void PauseConsole() {
  FlushOutput();
  Bound.Pause();
  FlushOutput();
}

void ClearConsole() {
  FlushOutput();
  Bound.Clear();
  FlushOutput();
}
