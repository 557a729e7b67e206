// The terminal, given back as the game found it however the game ends (the
// ferry, end of input, an error, a signal, a fault, an uncaught exception)
// and while Ctrl-Z stops it, and drawn again after `fg` and a resize.
#include "PosixTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include "ConsoleBackend.h"

namespace {

// Settings and strings fixed at start, before any handler can run.
TerminalStrings Strings;
// The player plays at the terminal: the game runs in its alternate screen.
bool UseAlternate = false;
// The game draws its window again after a resize: it plays at a terminal
// that can clear, in the alternate screen or the normal one.
bool Redraws = false;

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

void (*DrawLine)() = nullptr;

// How long a terminal that takes no byte at all holds up giving it back:
// a frozen window or a stalled link must not keep a signal from ending
// the game.
constexpr int GiveUpAfterMilliseconds = 500;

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

// Waits until `fd` is ready, for at most `milliseconds` (-1: for ever);
// false on a poll error or when the time is up.
bool WaitUntilReady(int fd, short events, int milliseconds = -1) {
  pollfd ready{fd, events, 0};
  int count = 0;
  while ((count = poll(&ready, 1, milliseconds)) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return count > 0;
}

// Writes all of `bytes`; a short pause for room when the output is
// non-blocking, with `milliseconds` as its bound (-1: none). Only write and
// poll: signal handlers use it too.
bool WriteWaiting(std::string_view bytes, int milliseconds) {
  while (!bytes.empty()) {
    const ssize_t count = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitUntilReady(STDOUT_FILENO, POLLOUT, milliseconds)) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// Async-signal-safe: `bytes` to the terminal, unless it takes nothing for
// a while. The output is made non-blocking for these bytes only: its file
// description is the shell's too, and the shell's reads must block.
void WriteBounded(std::string_view bytes) {
  const int savedErrno = errno;
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  const bool madeNonBlocking =
      flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0;
  (void)WriteWaiting(bytes, GiveUpAfterMilliseconds);
  if (madeNonBlocking) {
    fcntl(STDOUT_FILENO, F_SETFL, flags);
  }
  errno = savedErrno;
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
    WriteBounded(Strings.LeaveAlternate);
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
    WriteBounded(Strings.EnterAlternate);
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
  if (Redraws && pipe2(WakeUp.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
    catchSignal(SIGWINCH, NoteResize, 0);
  }
}

// Back in an empty alternate screen after `fg`, or in a window of another
// size: the window again.
void RedrawIfDue() {
  if (Resumed == 0 && Resized == 0) {
    return;
  }
  Resumed = 0;
  Resized = 0;
  // The alternate screen is drawn again only while the game is in it.
  if (UseAlternate && InAlternate == 0) {
    return;
  }
  RedrawScreen();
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

}  // namespace

void SetUpTerminal(bool inputIsTerminal, bool outputIsTerminal) {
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
  // A terminal without an alternate screen (linux, vt100) rewraps the
  // game's rows in the normal one: drawn again there too.
  Redraws = UseAlternate || (inputIsTerminal && !Strings.Clear.empty());
  if (inputIsTerminal) {
    CatchSignals();
  }
}

const TerminalStrings& TerminalStringsInUse() { return Strings; }

void OnRedrawDrawLine(void (*drawLine)()) { DrawLine = drawLine; }

bool WriteAll(std::string_view bytes) { return WriteWaiting(bytes, -1); }

void KeepShown(std::string_view bytes) {
  if (!Redraws) {
    return;
  }
  Kept.append(bytes);
  if (Kept.size() > 2 * KeptBytes) {
    const std::size_t newline = Kept.find('\n', Kept.size() - KeptBytes);
    Kept.erase(0, newline == std::string::npos ? Kept.size() - KeptBytes : newline + 1);
  }
}

void ForgetShown() { Kept.clear(); }

bool WriteToTerminal(std::string_view bytes) {
  if (UseAlternate && !Interacting) {
    Held.append(bytes);
    return true;
  }
  if (!WriteAll(bytes)) {
    return false;
  }
  KeepShown(bytes);
  return true;
}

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
  KeepShown(Held);
  Held.clear();
  if (!written) {
    EndOnStreamError("write standard output", error);
  }
}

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

// A poll error says nothing comes: the key is taken as it stands rather
// than wait on a descriptor that cannot be polled.
bool MoreInputWithin(int milliseconds) { return WaitUntilReady(STDIN_FILENO, POLLIN, milliseconds); }

bool KeyModeOn() { return KeyMode != 0; }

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

void SetKeyMode(bool on) {
  const SignalsHeld held;
  if (on) {
    KeyMode = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &KeyTerminal);
  } else {
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    KeyMode = 0;
    OwedKeyMode = 0;
  }
}

int TerminalColumns() {
  winsize size{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

void RedrawScreen() {
  // A terminal that cannot clear keeps what it shows.
  if (!Redraws) {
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
  // The kept text holds the lines read, as the editor showed them, never
  // the edits made to the line still being typed.
  WriteAll(Strings.Clear + Kept.substr(start));
  if (DrawLine != nullptr) {
    DrawLine();
  }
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
