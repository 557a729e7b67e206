// Every transcript played through the web build's game library under Node.
// Each read of the web binding really waits (its promise settles on a later
// turn of Node's event loop), so Asyncify unwinds and rewinds the whole game
// at every read, and the end of each run throws through those frames.
//
// Each transcript is played three times, and each must give its exact bytes:
// - twice on the web binding's reads, with the marks for pause and clear,
//   the input in 4096-byte pieces and then a byte at a time;
// - on the whole web binding as the page gets it, a line at a time: the
//   pause's request and wait, the clear (recorded as the mark), every
//   write, and what each read says it reads.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

#include "console/ConsoleBackend.h"
#include "game/Random.h"
#include "support/MemoryConsole.h"
#include "support/TranscriptFiles.h"

namespace {

// clang-format off
// A terminal that types `input` in pieces of `chunk` bytes (0: a line at a
// time, as the page hands them over), presses a key at every pause, and
// records what is shown, a clear as the clear mark. Each read notes its
// kind and whether the last line shown is the ferry's question.
EM_JS(void, InstallScriptedTerminal, (const char* bytes, int size, int chunk), {
  const input = HEAPU8.slice(bytes, bytes + size);
  let pos = 0;
  const later = (value) => new Promise((resolve) => setImmediate(() => resolve(value)));
  const shown = [];
  const question = new TextEncoder().encode("你已經死了！三途之川的船在前方等著你，要上船嗎？(y/n)\n");
  const lastIsQuestion = () => {
    const all = Buffer.concat(shown);
    return all.length >= question.length && Buffer.compare(all.subarray(all.length - question.length), question) === 0;
  };
  const terminal = {
    keys: 0,
    answers: 0,
    misread: 0,
    read(max, kind) {
      if (kind === "answer") terminal.answers++;
      if ((kind === "answer") !== lastIsQuestion() || (kind !== "answer" && kind !== "line")) terminal.misread++;
      const lineEnd = input.indexOf(10, pos);
      const piece = chunk > 0 ? chunk : (lineEnd < 0 ? input.length : lineEnd + 1) - pos;
      const count = Math.min(max, piece, input.length - pos);
      pos += count;
      return later(input.subarray(pos - count, pos));
    },
    waitForKey() {
      terminal.keys++;
      return later(true);
    },
    write(piece) { shown.push(piece); },
    clear() { shown.push(new TextEncoder().encode("[clear]\n")); },
    shown() { return Buffer.concat(shown); },
  };
  Module["terminal"] = terminal;
});

// What the terminal showed, as a string of bytes for C++.
EM_JS(char*, TakeShownBytes, (int* size), {
  const shown = Module["terminal"].shown();
  const copy = _malloc(shown.length + 1);
  HEAPU8.set(shown, copy);
  HEAP32[size >> 2] = shown.length;
  return copy;
});

EM_JS(int, TerminalKeyCount, (), { return Module["terminal"].keys; });
EM_JS(int, TerminalAnswerReads, (), { return Module["terminal"].answers; });
EM_JS(int, TerminalMisreads, (), { return Module["terminal"].misread; });

EM_JS(double, JavaScriptSeconds, (), { return Date.now() / 1000; });
// clang-format on

std::string ShownBytes() {
  int size = 0;
  char* bytes = TakeShownBytes(&size);
  std::string shown(bytes, static_cast<std::size_t>(size));
  std::free(bytes);
  return shown;
}

int Failures = 0;
int Passes = 0;

void Check(bool good, const std::string& what, const std::string& detail = "") {
  if (good) {
    ++Passes;
    std::printf("ok %s\n", what.c_str());
  } else {
    ++Failures;
    std::printf("FAILED %s%s\n", what.c_str(), detail.c_str());
  }
}

// A piece of the output on one line of the report.
std::string Excerpt(const std::string& text, std::size_t at) {
  std::string excerpt;
  for (const char c : text.substr(at, 60)) {
    excerpt += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return excerpt;
}

std::string FirstDifference(const std::string& got, const std::string& expected) {
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) {
    ++at;
  }
  return ": first difference at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) + "; got \"" +
         Excerpt(got, at) + "\", expected \"" + Excerpt(expected, at) + "\"";
}

void CheckBytes(const std::string& got, const std::string& expected, const std::string& what) {
  Check(got == expected, what, got == expected ? "" : FirstDifference(got, expected));
}

// The web binding's reads; the rest as on the memory console of the other tests.
void PlayWithWebReads(const Transcript& transcript, int chunk) {
  InstallScriptedTerminal(transcript.Input.data(), static_cast<int>(transcript.Input.size()), chunk);
  ConsoleBinding binding = SystemConsole();
  std::string output;
  binding.WriteOutput = [&output](std::string_view bytes) {
    output.append(bytes);
    return true;
  };
  binding.Pause = [] { WriteRaw(PauseMark); };
  binding.Clear = [] { WriteRaw(ClearMark); };
  const int status = PlayFreshGame(binding, transcript.Seed);
  const std::string what = transcript.Name + " (web reads, " + std::to_string(chunk) + "-byte pieces)";
  CheckBytes(output, transcript.Expected, what);
  Check(status == 0, what + " ends with status 0");
}

// The expected bytes as the page's terminal gets them: each pause is its
// request, ended by the line end that follows the key.
std::string AsShownInTerminal(const std::string& expected, int& pauses) {
  std::string shown;
  pauses = 0;
  for (const std::string& line : LinesOf(expected)) {
    if (line == PauseMark) {
      shown += "請按任意鍵繼續……\n";
      ++pauses;
    } else {
      shown += line;
    }
  }
  return shown;
}

void PlayOnWebBinding(const Transcript& transcript) {
  InstallScriptedTerminal(transcript.Input.data(), static_cast<int>(transcript.Input.size()), 0);
  const int status = PlayFreshGame(SystemConsole(), transcript.Seed);
  int pauses = 0;
  const std::string expected = AsShownInTerminal(transcript.Expected, pauses);
  const std::string what = transcript.Name + " (whole web binding)";
  CheckBytes(ShownBytes(), expected, what);
  Check(TerminalKeyCount() == pauses, what + " waits for one key at each of its " + std::to_string(pauses) + " pauses");
  // The page offers the ferry's answers at the ferry's reads and the commands at the others.
  const bool asksTheFerry = transcript.Expected.find("(y/n)") != std::string::npos;
  Check(TerminalMisreads() == 0 && (TerminalAnswerReads() > 0) == asksTheFerry,
        what + " tells each read of the ferry's answer from a command's");
  Check(status == 0, what + " ends with status 0");
}

void PlayEveryTranscript() {
  for (const std::string& name : TranscriptNames()) {
    const Transcript transcript = LoadTranscript(name);
    PlayWithWebReads(transcript, 4096);
    PlayWithWebReads(transcript, 1);
    PlayOnWebBinding(transcript);
  }
}

}  // namespace

int main() {
  try {
    PlayEveryTranscript();
  } catch (const std::exception& error) {
    Check(false, "reading the transcripts", std::string(": ") + error.what());
  }
  // The unpinned clock seeds the game as time(0) does: seconds since the epoch.
  const double seconds = JavaScriptSeconds();
  const auto clock = static_cast<double>(ClockSeconds());
  Check(clock >= seconds - 2 && clock <= seconds + 1, "the clock gives the seconds since the epoch");
  std::printf("%d passed, %d failed\n", Passes, Failures);
  // Through Asyncify main's own return would not reach Node's exit status.
  std::exit(Failures == 0 && Passes > 0 ? 0 : 1);
}
