// The console core, shared by every platform: line reading with bounded
// memory, output assembled per line and sent in one write, and the texts
// in the console's encoding.
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "ConsoleBackend.h"
#include "Keeping.h"
#include "TextCodeset.h"

namespace {

// Thrown by the console only, to unwind the game when its input or output
// is gone; caught by RunOnConsole alone.
struct ConsoleEnded {
  int Status;
  std::optional<Diagnostic> Reported;  // for standard error
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Everything the console keeps for one run, in one place so that a run
// starts from a clean slate with one assignment.
struct ConsoleState {
  ConsoleBinding Bound;
  // Output of the line being assembled, sent whole at the line's end.
  std::string Pending;
  std::array<char, std::size_t{64} * 1024> Input{};
  std::size_t InputPos = 0;
  std::size_t InputEnd = 0;
  // The answer character was taken from a line whose rest is still unread.
  bool MidLine = false;
  // A read under way is for the answer character, not a command line.
  bool ReadingAnswer = false;
  // A read found the end of input: every later read finds it too (a
  // terminal gives 0 once per Ctrl-D, then waits again).
  bool InputEnded = false;
  // No byte of the input has been read yet: the next read may begin with
  // a byte order mark.
  bool AtInputStart = true;
  // Every game text in the console's encoding; none when that is UTF-8.
  const EncodedTexts* Encoded = nullptr;
  // Any other text written in it, converted once.
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> Others;
};

// Static storage: the input buffer is too large for a stack frame.
ConsoleState Console;

// A script saved by a Windows editor may begin with a byte order mark. A
// UTF-8 one is the file's signature, not part of its first line, and is
// dropped; a UTF-16 one means a script the game cannot read at all, which
// is refused before its first line is played. A terminal sends no mark.
void TakeByteOrderMark() {
  constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
  constexpr std::array<std::string_view, 2> Utf16Marks = {"\xFF\xFE", "\xFE\xFF"};
  const auto buffered = [] { return std::string_view(Console.Input.data(), Console.InputEnd); };
  const auto couldBeAMark = [&buffered](std::string_view mark) {
    return buffered().size() < mark.size() && mark.starts_with(buffered());
  };
  // A pipe may hand the mark over a byte at a time.
  while (!Console.InputEnded &&
         (couldBeAMark(Utf8Mark) || couldBeAMark(Utf16Marks[0]) || couldBeAMark(Utf16Marks[1]))) {
    const std::size_t count =
        Console.Bound.ReadInput(Console.Input.data() + Console.InputEnd, Console.Input.size() - Console.InputEnd);
    Console.InputEnded = count == 0;
    Console.InputEnd += count;
  }
  if (buffered().starts_with(Utf16Marks[0]) || buffered().starts_with(Utf16Marks[1])) {
    FlushOutput();
    throw ConsoleEnded{1, Diagnostic{Message::InputIsUtf16}};
  }
  if (buffered().starts_with(Utf8Mark)) {
    Console.InputPos = Utf8Mark.size();
  }
}

bool FillInput() {
  Console.InputPos = 0;
  Console.InputEnd = Console.InputEnded ? 0 : Console.Bound.ReadInput(Console.Input.data(), Console.Input.size());
  Console.InputEnded = Console.InputEnd == 0;
  if (Console.AtInputStart) {
    Console.AtInputStart = false;
    if (!Console.Bound.InputIsTerminal) {
      TakeByteOrderMark();
      if (Console.InputPos == Console.InputEnd) {
        return FillInput();
      }
    }
  }
  return Console.InputPos < Console.InputEnd;
}

bool HaveInput() { return Console.InputPos < Console.InputEnd || FillInput(); }

// Where the current line ends in the buffered input: the bytes before the
// next LF, and whether that LF is in the buffer yet.
struct BufferedLine {
  std::size_t Count;
  bool Ended;
};

BufferedLine ScanToNewline() {
  const char* start = Console.Input.data() + Console.InputPos;
  const std::size_t available = Console.InputEnd - Console.InputPos;
  const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
  if (newline == nullptr) {
    return {available, false};
  }
  return {static_cast<std::size_t>(newline - start), true};
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

const std::string& ConvertedText(std::string_view text) {
  const auto found = Console.Encoded->Bytes.find(text);
  if (found != Console.Encoded->Bytes.end()) {
    return found->second;
  }
  // Not a literal of the game (a binding's own text, in the tests): on its
  // own, once.
  const auto other = Console.Others.find(text);
  if (other != Console.Others.end()) {
    return other->second;
  }
  std::optional<std::string> bytes = ConvertFromUtf8(text, Console.Bound.Encoding);
  if (!bytes) {
    // The text was written by the program itself, so this is a bug, not bad input.
    (void)std::fprintf(stderr, "ninerooms: no form in %s for \"%.*s\"\n", Console.Bound.Encoding.Name.c_str(),
                       static_cast<int>(text.size()), text.data());
    std::abort();
  }
  return Console.Others.emplace(std::string(text), std::move(*bytes)).first->second;
}

// The texts in the binding's encoding, or why they cannot be had.
bool ChooseEncodedTexts(const TextEncoding& encoding) {
  Console.Encoded = nullptr;
  if (encoding == TextEncoding::Utf8) {
    return true;
  }
  const EncodedTexts& encoded = GameTextsIn(encoding);
  if (encoded.Outcome != ConversionOutcome::Done) {
    WriteDiagnostic({Message::CannotWriteEncoding, {encoding.Name, encoded.Reason}});
    return false;
  }
  Console.Encoded = &encoded;
  return true;
}

template <typename Number>
void WriteNumber(Number number) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  Console.Pending.append(digits.data(), result.ptr);
  TranscribeText({digits.data(), static_cast<std::size_t>(result.ptr - digits.data())});
}

// A line as ReadLine takes it from the input, without keeping it.
std::string ReadInputLine();

}  // namespace

int RunOnConsole(const ConsoleBinding& binding, const std::function<void()>& game) {
  Console.Bound = binding;
  Console.Pending.clear();
  Console.InputPos = Console.InputEnd = 0;
  Console.MidLine = false;
  Console.ReadingAnswer = false;
  Console.InputEnded = false;
  Console.AtInputStart = true;
  Console.Others.clear();
  if (!ChooseEncodedTexts(binding.Encoding)) {
    return 1;
  }
  ConsoleEnded end{0, {}};
  try {
    BeginKeeping();
    game();
    KeptGameEnded();
    FlushOutput();
    if (Console.Bound.Finish) {
      Console.Bound.Finish();
    }
  } catch (ConsoleEnded& ended) {
    end = std::move(ended);
    // The shell's screen first, so that the message is seen on it.
    if (Console.Bound.Finish) {
      Console.Bound.Finish();
    }
  }
  Console.Pending.clear();
  EndKeeping();
  if (end.Reported) {
    WriteDiagnostic(*end.Reported);
  }
  return end.Status;
}

void WriteRaw(std::string_view bytes) { Console.Pending.append(bytes); }

void FlushOutput() {
  FlushTranscript();
  if (Console.Pending.empty()) {
    return;
  }
  if (Replaying()) {
    KeepScreenText(Console.Pending);
    Console.Pending.clear();
    return;
  }
  errno = 0;
  const bool written = Console.Bound.WriteOutput(Console.Pending);
  const int error = errno;
  Console.Pending.clear();
  if (!written) {
    EndOnStreamError("write standard output", error);
  }
}

void EndOfInput() {
  FlushOutput();
  throw ConsoleEnded{0, {}};
}

void EndRunWith(int status, const Diagnostic& diagnostic) { throw ConsoleEnded{status, diagnostic}; }

const ConsoleBinding& BoundConsole() { return Console.Bound; }

std::string LastPauseKey;

void EndOnStreamError(const char* action, int error) {
  const Message message =
      std::string_view(action) == "read standard input" ? Message::CannotRead : Message::CannotWrite;
  throw ConsoleEnded{1, Diagnostic{message, {}, error}};
}

void WriteText(std::string_view text) {
  TranscribeText(text);
  if (Console.Encoded == nullptr || IsAscii(text)) {
    Console.Pending.append(text);
  } else {
    Console.Pending.append(ConvertedText(text));
  }
}

void WriteText(const char* text) { WriteText(std::string_view(text)); }
void WriteText(const std::string& text) { WriteText(std::string_view(text)); }
void WriteText(std::int16_t number) { WriteNumber(number); }
void WriteText(std::int32_t number) { WriteNumber(number); }
void WriteText(std::int64_t number) { WriteNumber(number); }

void EndLine() {
  TranscribeText("\n");
  Console.Pending.push_back('\n');
  FlushOutput();
}

std::string ReadLine() {
  if (std::optional<std::string> saved = ReplayedLine()) {
    return std::move(*saved);
  }
  std::string line = ReadInputLine();
  KeepLine(line);
  return line;
}

std::string ReadAnswerLine() {
  Console.ReadingAnswer = true;
  std::string line = ReadInputLine();
  Console.ReadingAnswer = false;
  return line;
}

namespace {

std::string ReadInputLine() {
  if (!HaveInput()) {
    EndOfInput();
  }
  std::string line;
  std::size_t blankRun = 0;
  bool endsInStoredCr = false;
  bool endedByNewline = false;
  while (HaveInput()) {
    const char* start = Console.Input.data() + Console.InputPos;
    const auto [count, ended] = ScanToNewline();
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
    Console.InputPos += count;
    if (ended) {
      ++Console.InputPos;
      endedByNewline = true;
      break;
    }
  }
  // CR LF is one line end; a CR anywhere else stays in the line.
  if (endedByNewline && endsInStoredCr && !Console.Bound.CrLfTranslated) {
    line.pop_back();
  }
  Console.MidLine = false;
  return line;
}

}  // namespace

bool ReadingTheAnswer() { return Console.ReadingAnswer; }

char ReadAnswerChar() {
  // Kept whole, as the save and the transcript take it.
  if (KeepingAnswers()) {
    return KeptAnswerChar();
  }
  for (;;) {
    Console.ReadingAnswer = true;
    const bool haveInput = HaveInput();
    Console.ReadingAnswer = false;
    if (!haveInput) {
      EndOfInput();
    }
    const char c = Console.Input[Console.InputPos++];
    // strchr also finds the terminating NUL of its string, so a NUL byte
    // would pass for a blank without the second test; it is an answer.
    if (std::strchr(" \t\n\v\f\r", c) == nullptr || c == '\0') {
      Console.MidLine = true;
      return c;
    }
  }
}

void DiscardPendingInput() {
  if (KeepingAnswers()) {
    DropAnswerLine();
    return;
  }
  if (!Console.MidLine) {
    return;
  }
  Console.MidLine = false;
  // The answer line's end may not have arrived yet; its end of input is
  // left for the next read to find.
  while (HaveInput()) {
    const auto [count, ended] = ScanToNewline();
    Console.InputPos += count;
    if (ended) {
      ++Console.InputPos;
      return;
    }
  }
}

void PauseForKey(bool (*waitForKey)(), const char* request) {
  WriteText(request != nullptr ? request : "請按任意鍵繼續……");
  if (waitForKey != nullptr) {
    FlushOutput();
    if (!waitForKey()) {
      EndOfInput();
    }
  }
  EndLine();
}

void PauseConsole() {
  FlushOutput();
  if (ReplayedPause()) {
    return;
  }
  LastPauseKey.clear();
  Console.Bound.Pause();
  FlushOutput();
  KeepPause();
}

void ClearConsole() {
  FlushOutput();
  if (!Replaying()) {
    Console.Bound.Clear();
  }
  FlushOutput();
  KeepClear();
}
