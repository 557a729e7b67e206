// The console on POSIX systems, where no command interpreter pauses or
// clears: the game does both itself, with the terminal's own strings when it
// plays on one, and gives the terminal back as it found it however it ends
// (the ferry, end of input, an error, a signal, a fault, an uncaught
// exception) and while Ctrl-Z stops it.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "ConsoleBackend.h"
#include "LineEditor.h"
#include "Terminfo.h"

void (*KeyModeReleaseHook)() = nullptr;

namespace {

// Settings and strings fixed at start, before any handler can run.
TerminalStrings Strings;
// The player plays at the terminal: the game runs in its alternate screen.
bool UseAlternate = false;

// What is in force now; changed only with HeldSignals blocked, so that a
// handler sees either the state before a change or the one after it.
termios SavedTerminal{};
termios KeyTerminal{};
volatile std::sig_atomic_t KeyMode = 0;
volatile std::sig_atomic_t InAlternate = 0;
// The game came back from Ctrl-Z in the alternate screen, or the window
// changed its size: redraw it.
volatile std::sig_atomic_t Resumed = 0;
volatile std::sig_atomic_t Resized = 0;
// A byte in this pipe wakes the read loop for that redraw: a flag alone,
// set just before a read starts, would wait for the next key. Both ends
// non-blocking; -1 when the game does not redraw.
std::array<int, 2> WakeUp = {-1, -1};
// Resumed in the background (`bg`): what is taken up again once the game
// is back in the foreground. Until then the terminal is the shell's.
volatile std::sig_atomic_t OwedKeyMode = 0;
volatile std::sig_atomic_t OwedAlternate = 0;

// The signals sent from outside whose default action ends the process:
// the terminal's hang-up, Ctrl-C and Ctrl-\, SIGTERM, SIGUSR1 and SIGUSR2,
// the three timers, the limits on processor time and file size, and a
// closed pipe. Ctrl-Z and a read or write from the background (SIGTSTP,
// SIGTTIN, SIGTTOU) stop the process instead, and are caught apart.
constexpr std::array<int, 12> EndingSignals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                                               SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
// The process's own faults, and abort: given back too, then ended by the
// signal's default action, so that the status and any core dump stay.
constexpr std::array<int, 5> FaultSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
sigset_t HeldSignals;
// Where the fault handlers run: a stack that overflowed has no room left.
alignas(16) std::array<char, std::size_t{64} * 1024> FaultStack{};
// The runtime's own ending for an uncaught exception, run after the
// game's: it says what was thrown, then aborts.
std::terminate_handler RuntimeTerminate = nullptr;

// Output held until the game first reads, pauses or clears: only a game
// goes to the alternate screen, not a text written at once (--help).
std::string Held;
bool Interacting = false;

// The text written since the last clear, for the redraw after `fg`:
// the latest part of it, far more than a window shows.
constexpr std::size_t KeptBytes = std::size_t{64} * 1024;
std::string Kept;

// Lines are edited, with a history, when the player plays at the terminal:
// standard input and output both terminals. Any other input is read as it
// comes.
bool EditLines = false;
// Made on first use: a start that edits nothing pays nothing for it.
LineEditor& Editor() {
  static LineEditor editor;
  return editor;
}
// The edited line with its LF, handed to the console as it reads, and how
// much of it it has taken.
std::string EditedLine;
std::size_t EditedLineTaken = 0;
// What the game wrote after its last line end: the prompt a line follows.
std::string OutputTail;
// After a redraw of the window: the line being edited, if any.
void DrawLineBeingEdited();

// Holds the signals for the life of one object.
class SignalsHeld {
 public:
  SignalsHeld() { sigprocmask(SIG_BLOCK, &HeldSignals, &previous_); }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Waits until standard input or output is ready; false on a poll error.
bool WaitUntilReady(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Writes all of `bytes`, waiting for room when the output is non-blocking.
// Only write and poll: signal handlers use it too.
bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitUntilReady(STDOUT_FILENO, POLLOUT)) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// Async-signal-safe: a redraw is due.
void WakeUpTheReader() {
  if (WakeUp[1] >= 0) {
    (void)write(WakeUp[1], "", 1);
  }
}

// Async-signal-safe: the player's settings and the shell's screen back,
// once: a second call finds nothing left to give back.
void GiveBackNow() {
  // Each flag goes once its change is undone: a handler that comes in
  // between gives back again what may already be back, never too little.
  if (KeyMode != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    KeyMode = 0;
  }
  if (InAlternate != 0) {
    WriteAll(Strings.LeaveAlternate);
    InAlternate = 0;
  }
}

// Any signal that ends the game, a fault included: for a fault the process
// ends at the unblock below, before the faulting instruction runs again.
extern "C" void GiveBackAndDie(int signal) {
  GiveBackNow();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  // Blocked while its handler runs: pending now, it ends the process at
  // the unblock.
  (void)std::raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Async-signal-safe: whether the game's process group owns the terminal
// (a game whose input is no terminal owns nothing to give back).
bool InForeground() {
  const pid_t owner = tcgetpgrp(STDIN_FILENO);
  return owner < 0 || owner == getpgrp();
}

// Ctrl-Z, and a read or a change of settings from the background: hand the
// shell its terminal and screen back, stop, and once in the foreground
// again take up exactly what was in force when the signal came.
extern "C" void GiveBackAndStop(int signal) {
  const int savedErrno = errno;
  const bool keyMode = KeyMode != 0 || OwedKeyMode != 0;
  const bool alternate = InAlternate != 0 || OwedAlternate != 0;
  GiveBackNow();
  struct sigaction ours {};
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)std::raise(signal);
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(signal, &ours, nullptr);
  if (!InForeground()) {
    // `bg`: the game's next read from the terminal stops it again, and this
    // handler takes the screen up on that `fg`.
    OwedKeyMode = keyMode ? 1 : 0;
    OwedAlternate = alternate ? 1 : 0;
    errno = savedErrno;
    return;
  }
  OwedKeyMode = 0;
  OwedAlternate = 0;
  if (keyMode) {
    KeyMode = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &KeyTerminal);
  }
  if (alternate) {
    InAlternate = 1;
    WriteAll(Strings.EnterAlternate);
    Resumed = 1;
    WakeUpTheReader();
  }
  errno = savedErrno;
}

// The window changed its size: the terminal may have cut its lines. The
// read loop draws them again.
extern "C" void NoteResize(int /*signal*/) {
  const int savedErrno = errno;
  Resized = 1;
  WakeUpTheReader();
  errno = savedErrno;
}

// An uncaught exception, in the game or a binding: the terminal back first,
// then the runtime's own ending, whose message lands on the shell's screen
// and whose abort goes through the handler above with nothing left to do.
[[noreturn]] void GiveBackAndTerminate() {
  {
    const SignalsHeld held;
    GiveBackNow();
  }
  if (RuntimeTerminate != nullptr) {
    RuntimeTerminate();
  }
  std::abort();
}

// For the whole run: whatever the game changes is given back on any signal.
// A signal the game was started ignoring (a background job) stays ignored.
void CatchSignals() {
  const auto catchSignal = [](int signal, void (*handler)(int), int flags) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
      return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    // No handler interrupts another, and a handler's own change of the
    // terminal from the background does not stop it. A fault inside a
    // handler ends the process at once. No SA_RESTART: a read or poll
    // interrupted by Ctrl-Z and `fg` or a resize comes back, so that the
    // window is redrawn.
    action.sa_mask = HeldSignals;
    for (const int fault : FaultSignals) {
      sigaddset(&action.sa_mask, fault);
    }
    sigaddset(&action.sa_mask, SIGTTIN);
    sigaddset(&action.sa_mask, SIGTTOU);
    sigaction(signal, &action, nullptr);
  };
  for (const int signal : EndingSignals) {
    catchSignal(signal, GiveBackAndDie, 0);
  }
  stack_t faultStack{};
  faultStack.ss_sp = FaultStack.data();
  faultStack.ss_size = FaultStack.size();
  const int onStack = sigaltstack(&faultStack, nullptr) == 0 ? SA_ONSTACK : 0;
  for (const int signal : FaultSignals) {
    catchSignal(signal, GiveBackAndDie, onStack);
  }
  RuntimeTerminate = std::set_terminate(GiveBackAndTerminate);
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    catchSignal(signal, GiveBackAndStop, 0);
  }
  // Only the alternate screen is the game's own to draw again.
  if (UseAlternate && pipe2(WakeUp.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
    catchSignal(SIGWINCH, NoteResize, 0);
  }
}

// Back in an empty alternate screen after `fg`, or in a window of another
// size: draw again the latest of what the player saw there since the last
// clear, as much as the window holds, then the line being edited.
void RedrawIfDue() {
  if (Resumed == 0 && Resized == 0) {
    return;
  }
  Resumed = 0;
  Resized = 0;
  if (InAlternate == 0) {
    return;
  }
  winsize size{};
  const std::size_t rows = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
  // The cursor's row is the last one, after the last LF.
  std::size_t start = Kept.size();
  for (std::size_t row = 0; row < rows && start > 0; ++row) {
    const std::size_t newline = Kept.rfind('\n', start - 1);
    start = newline == std::string::npos ? 0 : newline;
  }
  if (start > 0) {
    ++start;
  }
  // The kept text holds the lines read, as the terminal's echo showed
  // them, never the edits made to the line still being typed.
  WriteAll(Strings.Clear + Kept.substr(start));
  if (EditLines) {
    DrawLineBeingEdited();
  }
}

// Waits until standard input has something for a read (a byte, its end,
// an error) and says true, or until a redraw is due and says false. In the
// background it waits for nothing: the read stops the game until `fg`.
bool WaitForInputOrRedraw() {
  if (WakeUp[0] < 0 || !InForeground()) {
    return true;
  }
  std::array<pollfd, 2> ready = {pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{WakeUp[0], POLLIN, 0}};
  if (poll(ready.data(), ready.size(), -1) < 0) {
    // A signal: whatever it asked for is seen on the way round. Any other
    // failure leaves it to the read.
    return errno != EINTR;
  }
  if (ready[1].revents != 0) {
    std::array<char, 64> bytes{};
    while (read(WakeUp[0], bytes.data(), bytes.size()) > 0) {
    }
    return false;
  }
  return true;
}

// One read: the byte count, 0 at end of input, -1 with errno on an error.
// A read that would block waits; the descriptor's flags are left alone,
// they belong to a file description shared with others.
ssize_t ReadSome(char* buffer, std::size_t size) {
  for (;;) {
    RedrawIfDue();
    if (!WaitForInputOrRedraw()) {
      continue;
    }
    const ssize_t count = read(STDIN_FILENO, buffer, size);
    if (count >= 0) {
      return count;
    }
    if (errno == EINTR) {
      continue;
    }
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitUntilReady(STDIN_FILENO, POLLIN)) {
      return -1;
    }
  }
}

void Remember(std::string_view bytes) {
  if (!UseAlternate) {
    return;
  }
  Kept.append(bytes);
  if (Kept.size() > 2 * KeptBytes) {
    const std::size_t newline = Kept.find('\n', Kept.size() - KeptBytes);
    Kept.erase(0, newline == std::string::npos ? Kept.size() - KeptBytes : newline + 1);
  }
}

// The game waits for the player from here on: it moves to the alternate
// screen, cleared, with what it has written so far.
void StartInteracting() {
  if (!UseAlternate || Interacting) {
    return;
  }
  Interacting = true;
  // Started in the background (`ninerooms &`): the shell keeps its screen
  // until `fg`.
  if (!InForeground()) {
    (void)std::raise(SIGTTOU);
  }
  // Set first: a signal from here on gives the shell's screen back. The
  // alternate screen keeps the cursor where the shell left it; the game
  // starts at the top, as in a window of its own.
  InAlternate = 1;
  const bool written = WriteAll(Strings.EnterAlternate + Strings.Clear + Held);
  const int error = errno;
  Remember(Held);
  Held.clear();
  if (!written) {
    EndOnStreamError("write standard output", error);
  }
}

// Key mode serves the pause and the line editor alike: every key as it is
// typed, unechoed, with the signal keys still signals.
void SetKeyMode(bool on) {
  const SignalsHeld held;
  if (on) {
    KeyMode = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &KeyTerminal);
  } else {
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    if (KeyModeReleaseHook != nullptr) {
      KeyModeReleaseHook();
    }
    KeyMode = 0;
    OwedKeyMode = 0;
  }
}

// The player's settings now, and key mode made from them; false when the
// input has none.
bool SaveTerminalSettings() {
  if (tcgetattr(STDIN_FILENO, &SavedTerminal) != 0) {
    return false;
  }
  KeyTerminal = SavedTerminal;
  KeyTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  KeyTerminal.c_cc[VMIN] = 1;
  KeyTerminal.c_cc[VTIME] = 0;
  return true;
}

// Waits up to a tenth of a second for the rest of a key; false if none came.
bool MoreKeyBytesCome() {
  pollfd more{STDIN_FILENO, POLLIN, 0};
  int ready = 0;
  while ((ready = poll(&more, 1, 100)) < 0 && errno == EINTR) {
  }
  return ready != 0;
}

// The pause of a game that edits its lines: exactly one key, from what was
// typed ahead or from the terminal; the keys typed after it are kept for
// the line the game reads next. True for a key, false at end of input.
bool TakeOneKey() {
  SetKeyMode(true);
  LineEditor& editor = Editor();
  ssize_t count = 1;
  int error = 0;
  bool timedOut = false;
  for (;;) {
    if (!editor.Pending.empty()) {
      std::size_t length = KeyLength(editor.Pending, editor.Encoding);
      if (length == 0 && timedOut) {
        length = editor.Pending.size();
      }
      if (length > 0) {
        LastPauseKey = editor.Pending.substr(0, length);
        editor.Pending.erase(0, length);
        break;
      }
      if (!MoreKeyBytesCome()) {
        timedOut = true;
        continue;
      }
    }
    std::array<char, 256> chunk{};
    count = ReadSome(chunk.data(), chunk.size());
    if (count <= 0) {
      error = errno;
      break;
    }
    editor.Pending.append(chunk.data(), static_cast<std::size_t>(count));
  }
  SetKeyMode(false);
  if (count < 0) {
    EndOnStreamError("read standard input", error);
  }
  return count > 0;
}

// One key press, unechoed, without waiting for Enter. Signals still work:
// Ctrl-C must end the game, not be taken as the key. True for a key, false
// at end of input; a read error ends the run once the terminal is back.
bool WaitForKey() {
  // Key mode may still be on from the line before (see EditOneLine): the
  // player's settings are the ones saved then.
  if (KeyMode == 0 && !SaveTerminalSettings()) {
    return true;
  }
  StartInteracting();
  if (EditLines) {
    return TakeOneKey();
  }
  // TCSANOW keeps what the player typed ahead.
  SetKeyMode(true);
  char key = 0;
  ssize_t count = ReadSome(&key, 1);
  if (count == 1) {
    LastPauseKey.assign(1, key);
  }
  // Arrows, function keys and non-ASCII characters send several bytes for
  // one press; take the rest of them too so none is read as a command.
  if (count == 1 && (key == '\x1b' || static_cast<unsigned char>(key) >= 0x80)) {
    std::array<char, 32> sequence{};
    pollfd more{STDIN_FILENO, POLLIN, 0};
    const auto moreComes = [&more] {
      int ready = 0;
      while ((ready = poll(&more, 1, 100)) < 0 && errno == EINTR) {
      }
      return ready > 0;
    };
    ssize_t taken = 0;
    while (moreComes() && (taken = ReadSome(sequence.data(), sequence.size())) > 0) {
      LastPauseKey.append(sequence.data(), static_cast<std::size_t>(taken));
    }
  }
  const int error = errno;
  SetKeyMode(false);
  if (count < 0) {
    EndOnStreamError("read standard input", error);
  }
  return count == 1;
}

void ClearOnPosix() {
  // A file, a pipe or a terminal without a description gets a form feed:
  // it marks the clear without wiping a screen on replay. The terminal's
  // own clear leaves its scroll-back alone.
  if (Strings.Clear.empty()) {
    WriteRaw("\f");
    return;
  }
  StartInteracting();
  WriteRaw(Strings.Clear);
  FlushOutput();
  Kept.clear();
  OutputTail.clear();
}

int TerminalColumns() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// After a redraw of the window, which ends with the prompt: the line being
// edited after it, the cursor in its place. Nothing at a pause.
void DrawLineBeingEdited() {
  LineEditor& editor = Editor();
  if (!editor.Active) {
    return;
  }
  editor.Columns = TerminalColumns();
  std::string screen;
  RedrawLine(editor, false, screen);
  // A failed write shows at the editor's next one.
  (void)WriteAll(screen);
}

void WriteEdits(const std::string& screen) {
  if (!WriteAll(screen)) {
    EndOnStreamError("write standard output", errno);
  }
}

// One line edited at the terminal, into EditedLine with its LF; false at
// end of input. Key mode stays on once the line is read, until a pause
// gives the terminal back or the game ends (every ending gives it back):
// keys typed while the game answers are then not echoed by the terminal
// where the answer is being written, but kept for the next line, which
// shows them.
bool EditOneLine() {
  EditedLine.clear();
  EditedLineTaken = 0;
  LineEditor& editor = Editor();
  if (KeyMode == 0 && !SaveTerminalSettings()) {
    // No settings to edit with: the input as it comes.
    std::array<char, 4096> chunk{};
    const ssize_t count = ReadSome(chunk.data(), chunk.size());
    if (count < 0) {
      EndOnStreamError("read standard input", errno);
    }
    EditedLine = editor.Pending + std::string(chunk.data(), static_cast<std::size_t>(count));
    editor.Pending.clear();
    return !EditedLine.empty();
  }
  if (KeyMode == 0) {
    SetKeyMode(true);
  }
  editor.Columns = TerminalColumns();
  StartLine(editor, OutputTail);
  std::string screen;
  bool timedOut = false;
  for (;;) {
    screen.clear();
    const EditResult result = TakeKeys(editor, screen, timedOut);
    WriteEdits(screen);
    if (result == EditResult::Line) {
      EditedLine = editor.Line + '\n';
      Remember(EditedLine);
      OutputTail.clear();
      return true;
    }
    if (result == EditResult::EndOfInput) {
      return false;
    }
    // A key cut short waits a moment for its rest (an Escape key alone
    // sends no more).
    timedOut = !editor.Pending.empty() && !MoreKeyBytesCome();
    if (timedOut) {
      continue;
    }
    std::array<char, 4096> chunk{};
    const ssize_t count = ReadSome(chunk.data(), chunk.size());
    if (count < 0) {
      EndOnStreamError("read standard input", errno);
    }
    if (count == 0) {
      editor.Active = false;
      return false;
    }
    editor.Pending.append(chunk.data(), static_cast<std::size_t>(count));
  }
}

std::size_t ReadEditedLine(char* buffer, std::size_t size) {
  if (EditedLineTaken == EditedLine.size() && !EditOneLine()) {
    return 0;
  }
  const std::size_t count = std::min(size, EditedLine.size() - EditedLineTaken);
  std::copy_n(EditedLine.begin() + static_cast<std::ptrdiff_t>(EditedLineTaken), count, buffer);
  EditedLineTaken += count;
  return count;
}

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  StartInteracting();
  if (EditLines) {
    return ReadEditedLine(buffer, size);
  }
  const ssize_t count = ReadSome(buffer, size);
  if (count < 0) {
    EndOnStreamError("read standard input", errno);
  }
  // What the terminal echoed of a typed line is part of the window too.
  termios now{};
  if (UseAlternate && tcgetattr(STDIN_FILENO, &now) == 0 && (now.c_lflag & ECHO) != 0) {
    Remember({buffer, static_cast<std::size_t>(count)});
  }
  return static_cast<std::size_t>(count);
}

bool WriteStandardOutput(std::string_view bytes) {
  if (EditLines) {
    const std::size_t newline = bytes.rfind('\n');
    if (newline == std::string_view::npos) {
      OutputTail.append(bytes);
    } else {
      OutputTail.assign(bytes.substr(newline + 1));
    }
    if (OutputTail.size() > KeptBytes) {
      OutputTail.clear();
    }
  }
  if (UseAlternate && !Interacting) {
    Held.append(bytes);
    return true;
  }
  if (!WriteAll(bytes)) {
    return false;
  }
  Remember(bytes);
  return true;
}

void GiveTheTerminalBack() {
  {
    const SignalsHeld held;
    GiveBackNow();
    OwedKeyMode = 0;
    OwedAlternate = 0;
  }
  // A text that never waited for the player stays on the shell's screen.
  if (!Held.empty()) {
    const std::string text = std::move(Held);
    Held.clear();
    if (!WriteAll(text)) {
      EndOnStreamError("write standard output", errno);
    }
  }
}

// One text through an open converter; nothing when it has no exact form.
// The converter is left in its initial state, ready for the next text.
std::optional<std::string> ConvertWith(iconv_t converter, std::string_view text) {
  // iconv only reads its input, whatever its type says.
  char* in = const_cast<char*>(text.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  std::size_t inLeft = text.size();
  // Room for the texts of the game in any Chinese encoding; grown if short.
  std::string output(text.size() * 2 + 16, '\0');
  std::size_t done = 0;
  for (;;) {
    char* out = output.data() + done;
    std::size_t outLeft = output.size() - done;
    // Once the input is used up, one more call ends any shift.
    const bool last = inLeft == 0;
    const std::size_t result =
        last ? iconv(converter, nullptr, nullptr, &out, &outLeft) : iconv(converter, &in, &inLeft, &out, &outLeft);
    done = output.size() - outLeft;
    if (result == static_cast<std::size_t>(-1)) {
      if (errno != E2BIG) {
        return std::nullopt;
      }
      output.resize(output.size() * 2);
    } else if (result != 0) {
      // A positive count: characters written as something they are not.
      return std::nullopt;
    } else if (last) {
      output.resize(done);
      return output;
    }
  }
}

}  // namespace

TextConverter OpenConverter(const TextEncoding& encoding, Conversion& failure) {
  iconv_t converter = iconv_open(encoding.Name.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv's own error value
    // glibc says EINVAL both for a name it does not know and for a
    // converter whose module is missing or could not be loaded.
    const bool unknown = errno == EINVAL;
    failure.Outcome = unknown ? ConversionOutcome::UnknownEncoding : ConversionOutcome::ConverterFailed;
    failure.Reason = unknown ? "no converter to it could be opened" : std::strerror(errno);
    return {};
  }
  // Closed when the last copy of the converter goes.
  const std::shared_ptr<void> open(converter, iconv_close);
  return [open](std::string_view text) { return ConvertWith(open.get(), text); };
}

ConsoleBinding SystemConsole() {
  const bool inputIsTerminal = isatty(STDIN_FILENO) != 0;
  const bool outputIsTerminal = isatty(STDOUT_FILENO) != 0;
  sigemptyset(&HeldSignals);
  sigaddset(&HeldSignals, SIGTSTP);
  for (const int signal : EndingSignals) {
    sigaddset(&HeldSignals, signal);
  }
  if (outputIsTerminal) {
    Strings = LookUpTerminal(STDOUT_FILENO);
  }
  // A script played onto a terminal stays in the normal screen: its last
  // screen must not vanish when it ends.
  UseAlternate = inputIsTerminal && !Strings.EnterAlternate.empty() && !Strings.LeaveAlternate.empty();
  if (inputIsTerminal) {
    CatchSignals();
  }
  ConsoleBinding binding;
  binding.ReadInput = ReadStandardInput;
  binding.WriteOutput = WriteStandardOutput;
  // A script gives no key to wait for.
  binding.Pause = [inputIsTerminal] { PauseForKey(inputIsTerminal ? WaitForKey : nullptr); };
  binding.Clear = ClearOnPosix;
  binding.Finish = GiveTheTerminalBack;
  std::optional<Diagnostic> note;
  binding.Encoding =
      UsableEncoding(EncodingForLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")), note);
  if (note) {
    WriteDiagnostic(*note);
  }
  EditLines = inputIsTerminal && outputIsTerminal;
  binding.PauseTakesKey = inputIsTerminal;
  binding.EchoesInput = EditLines;
  if (EditLines) {
    Editor().Encoding = binding.Encoding;
    Editor().Controls = {Strings.Up, Strings.ClearToEnd};
  }
  return binding;
}

Language PlayerLanguage() {
  return LanguageForLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                           std::getenv("LANG"));
}
