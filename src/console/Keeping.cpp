// The save file and the transcript as the game goes, and a saved game
// taken up: its entries answer the reads, with the screen kept instead of
// drawn, until they are used up.
#include "Keeping.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ConsoleBackend.h"
#include "SaveFile.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// A pause whose text the binding shows itself (ShowPause), kept in its
// place among the screen's text.
struct ScreenPiece {
  std::string Text;
  bool Pause = false;
};

struct KeepingState {
  GameKeeping Given;
  bool Resuming = false;
  std::size_t NextEntry = 0;
  // The screen since the last clear, while replaying.
  std::vector<ScreenPiece> Screen;
  std::size_t ScreenBytes = 0;
  // The line the ferry's answers are being read from, and how far.
  std::string Answer;
  std::size_t AnswerAt = 0;
  std::string TranscriptPending;
};

KeepingState Keeping;

void FinishReplay();

// The text since the last clear is kept whole up to this size; beyond it
// the oldest lines go, far more than any window shows.
constexpr std::size_t KeptScreenBytes = std::size_t{1024} * 1024;

// The first entry is the third line of the file, after the head.
constexpr std::size_t FirstEntryLine = 3;

[[noreturn]] void SaveCannotBeWritten(int error) {
  EndRunWith(1, Diagnostic{Message::SaveUnwritable, {Keeping.Given.SaveName}, error});
}

[[noreturn]] void SaveDoesNotFit() {
  EndRunWith(1, Diagnostic{Message::SaveDoesNotFit,
                           {Keeping.Given.SaveName, std::to_string(Keeping.NextEntry + FirstEntryLine)}});
}

// Flushed to the system, and to the device as well when the player types
// the input: a power cut loses at most this entry. A script can be played
// again, and a sync for each of its lines would slow it down many times.
bool WriteDurably(std::FILE* file, std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
    return false;
  }
  if (!BoundConsole().InputIsTerminal) {
    return true;
  }
#if defined(_WIN32)
  return _commit(_fileno(file)) == 0;
#else
  // A file that cannot be synced (a pipe, /dev/null) has nothing to lose.
  return fdatasync(fileno(file)) == 0 || errno == EINVAL || errno == EROFS;
#endif
}

bool TruncateTo(std::FILE* file, std::size_t size) {
  if (std::fflush(file) != 0) {
    return false;
  }
#if defined(_WIN32)
  if (_chsize_s(_fileno(file), static_cast<long long>(size)) != 0) {
    return false;
  }
#else
  if (ftruncate(fileno(file), static_cast<off_t>(size)) != 0) {
    return false;
  }
#endif
  return std::fseek(file, 0, SEEK_END) == 0;
}

void WriteToSave(std::string_view bytes) {
  errno = 0;
  if (Keeping.Given.Save != nullptr && !WriteDurably(Keeping.Given.Save, bytes)) {
    SaveCannotBeWritten(errno);
  }
}

void KeepEntry(SaveEntryKind kind, std::string_view bytes) {
  if (Keeping.Given.Save != nullptr) {
    WriteToSave(SaveEntryLine({kind, std::string(bytes)}));
  }
}

// A typed line as a transcript shows it: UTF-8 as it is, a control byte
// as its picture (U+2400 and up), any other byte as U+FFFD.
void TranscribeTyped(std::string_view line) {
  std::string shown;
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7F) {
      const unsigned picture = c == 0x7F ? 0x2421U : 0x2400U + c;
      shown.push_back(static_cast<char>(0xE0U | (picture >> 12U)));
      shown.push_back(static_cast<char>(0x80U | ((picture >> 6U) & 0x3FU)));
      shown.push_back(static_cast<char>(0x80U | (picture & 0x3FU)));
      ++i;
      continue;
    }
    if (c < 0x80) {
      shown.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t length = ShownUtf8CharacterAt(line, i);
    if (length > 0) {
      shown.append(line.substr(i, length));
      i += length;
    } else {
      shown += "\xEF\xBF\xBD";
      ++i;
    }
  }
  TranscribeText(shown);
  TranscribeText("\n");
}

// The next saved entry, which must be one the read takes (a pause: a key
// or none); once they are all used up, the game is shown and goes on live
// (nothing returned).
const SaveEntry* NextSaved(SaveEntryKind wanted) {
  if (!Keeping.Resuming) {
    return nullptr;
  }
  if (Keeping.NextEntry == Keeping.Given.Replay.size()) {
    FinishReplay();
    return nullptr;
  }
  const SaveEntry& entry = Keeping.Given.Replay[Keeping.NextEntry];
  if (entry.Kind != wanted && !(wanted == SaveEntryKind::Key && entry.Kind == SaveEntryKind::NoKey)) {
    SaveDoesNotFit();
  }
  ++Keeping.NextEntry;
  return &entry;
}

// What the player typed shows on the screen where the console echoes it.
void KeepEcho(std::string_view line) {
  if (BoundConsole().EchoesInput) {
    KeepScreenText(std::string(line) + "\n");
  }
}

void FinishReplay() {
  // What the game wrote before this read is part of the screen.
  FlushOutput();
  Keeping.Resuming = false;
  if (Keeping.Given.Save != nullptr) {
    errno = 0;
    if (!TruncateTo(Keeping.Given.Save, Keeping.Given.SaveCompleteBytes)) {
      SaveCannotBeWritten(errno);
    }
  }
  std::vector<ScreenPiece> screen = std::move(Keeping.Screen);
  Keeping.Screen.clear();
  for (const ScreenPiece& piece : screen) {
    if (piece.Pause) {
      BoundConsole().ShowPause();
    } else {
      WriteRaw(piece.Text);
      FlushOutput();
    }
  }
}

}  // namespace

void KeepTheNextGame(GameKeeping keeping) {
  Keeping = KeepingState{};
  Keeping.Given = std::move(keeping);
  Keeping.Resuming = Keeping.Given.Resume;
}

void BeginKeeping() {
  if (Keeping.Given.Save != nullptr && !Keeping.Resuming) {
    errno = 0;
    if (!TruncateTo(Keeping.Given.Save, 0) || std::fseek(Keeping.Given.Save, 0, SEEK_SET) != 0) {
      SaveCannotBeWritten(errno);
    }
    WriteToSave(SaveHead(Keeping.Given.Seed));
  }
}

bool Replaying() { return Keeping.Resuming; }

void KeepScreenText(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  if (Keeping.Screen.empty() || Keeping.Screen.back().Pause) {
    Keeping.Screen.push_back({});
  }
  Keeping.Screen.back().Text.append(bytes);
  Keeping.ScreenBytes += bytes.size();
  // Bounded: whole pieces go first, then lines of the oldest.
  while (Keeping.ScreenBytes > 2 * KeptScreenBytes && Keeping.Screen.size() > 1) {
    Keeping.ScreenBytes -= Keeping.Screen.front().Text.size();
    Keeping.Screen.erase(Keeping.Screen.begin());
  }
  std::string& oldest = Keeping.Screen.front().Text;
  if (Keeping.ScreenBytes > 2 * KeptScreenBytes) {
    const std::size_t newline = oldest.find('\n', oldest.size() - KeptScreenBytes);
    const std::size_t cut = newline == std::string::npos ? oldest.size() - KeptScreenBytes : newline + 1;
    oldest.erase(0, cut);
    Keeping.ScreenBytes -= cut;
  }
}

void TranscribeText(std::string_view text) {
  if (Keeping.Given.Transcript != nullptr && !Keeping.Resuming) {
    Keeping.TranscriptPending.append(text);
  }
}

void FlushTranscript() {
  std::FILE* transcript = Keeping.Given.Transcript;
  if (transcript == nullptr || Keeping.TranscriptPending.empty()) {
    return;
  }
  errno = 0;
  const std::string text = std::move(Keeping.TranscriptPending);
  Keeping.TranscriptPending.clear();
  if (std::fwrite(text.data(), 1, text.size(), transcript) != text.size() || std::fflush(transcript) != 0) {
    const int error = errno;
    Keeping.Given.Transcript = nullptr;
    (void)std::fclose(transcript);
    EndRunWith(1, Diagnostic{Message::TranscriptUnwritable, {Keeping.Given.TranscriptName}, error});
  }
}

std::optional<std::string> ReplayedLine() {
  const SaveEntry* entry = NextSaved(SaveEntryKind::Line);
  if (entry == nullptr) {
    return std::nullopt;
  }
  KeepEcho(entry->Bytes);
  return entry->Bytes;
}

void KeepLine(const std::string& line) {
  KeepEntry(SaveEntryKind::Line, line);
  TranscribeTyped(line);
  FlushTranscript();
}

bool KeepingAnswers() { return Keeping.Given.Save != nullptr || Keeping.Given.Transcript != nullptr; }

char KeptAnswerChar() {
  for (;;) {
    while (Keeping.AnswerAt < Keeping.Answer.size()) {
      const char c = Keeping.Answer[Keeping.AnswerAt++];
      // As the console's own answer read: a blank is skipped, a NUL is an
      // answer.
      if (std::strchr(" \t\n\v\f\r", c) == nullptr || c == '\0') {
        return c;
      }
    }
    if (const SaveEntry* entry = NextSaved(SaveEntryKind::Answer)) {
      Keeping.Answer = entry->Bytes;
      KeepEcho(Keeping.Answer);
    } else {
      Keeping.Answer = ReadAnswerLine();
      KeepEntry(SaveEntryKind::Answer, Keeping.Answer);
      TranscribeTyped(Keeping.Answer);
      FlushTranscript();
    }
    Keeping.AnswerAt = 0;
  }
}

void DropAnswerLine() {
  Keeping.Answer.clear();
  Keeping.AnswerAt = 0;
}

bool ReplayedPause() {
  if (NextSaved(SaveEntryKind::Key) == nullptr) {
    return false;
  }
  if (BoundConsole().ShowPause) {
    FlushOutput();
    Keeping.Screen.push_back({"", true});
  } else {
    PauseForKey(nullptr);
    FlushOutput();
  }
  return true;
}

void KeepPause() {
  if (BoundConsole().InputIsTerminal) {
    KeepEntry(SaveEntryKind::Key, LastPauseKey);
  } else {
    KeepEntry(SaveEntryKind::NoKey, "");
  }
  // The interpreter's pause shows its own text, which the console never
  // sees: the transcript has the game's key request in its place.
  if (BoundConsole().ShowPause) {
    TranscribeText("請按任意鍵繼續……\n");
    FlushTranscript();
  }
}

void KeepClear() {
  if (Keeping.Resuming) {
    Keeping.Screen.clear();
    Keeping.ScreenBytes = 0;
    return;
  }
  // A line of its own between two screens.
  TranscribeText("────────────────────────────────────────\n");
  FlushTranscript();
}

void KeptGameEnded() {
  if (Keeping.Resuming) {
    if (Keeping.NextEntry != Keeping.Given.Replay.size()) {
      SaveDoesNotFit();
    }
    // The game had been played to its end but not yet marked so.
    FinishReplay();
  }
  FlushOutput();
  if (Keeping.Given.Save != nullptr) {
    WriteToSave(SaveEndLine());
  }
}

void EndKeeping() {
  if (Keeping.Given.Transcript != nullptr) {
    Keeping.TranscriptPending.clear();
    (void)std::fclose(Keeping.Given.Transcript);
  }
  if (Keeping.Given.Save != nullptr) {
    (void)std::fclose(Keeping.Given.Save);
  }
  Keeping = KeepingState{};
}
