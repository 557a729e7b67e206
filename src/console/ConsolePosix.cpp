// The console on POSIX systems, where no command interpreter pauses or
// clears: the game does both itself, and restores the terminal it changed
// even when a signal ends it during a pause.
#include <iconv.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ConsoleBackend.h"

namespace {

termios SavedTerminal{};
termios KeyTerminal{};
volatile std::sig_atomic_t TerminalChanged = 0;

// Signals that end or stop the game while the terminal is in single-key mode.
constexpr std::array<int, 5> PauseSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
std::array<struct sigaction, PauseSignals.size()> PreviousActions{};

extern "C" void RestoreTerminalAndDie(int signal) {
  if (TerminalChanged != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  }
  (void)std::signal(signal, SIG_DFL);
  (void)std::raise(signal);
}

// Ctrl-Z: hand the shell its terminal back as it was, stop, and on `fg`
// take single keys again.
extern "C" void RestoreTerminalAndStop(int signal) {
  const int savedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  struct sigaction ours {};
  sigaction(signal, nullptr, &ours);
  (void)std::signal(signal, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  (void)std::raise(signal);
  sigaction(signal, &ours, nullptr);
  tcsetattr(STDIN_FILENO, TCSANOW, &KeyTerminal);
  errno = savedErrno;
}

void CatchPauseSignals() {
  for (std::size_t i = 0; i < PauseSignals.size(); ++i) {
    sigaction(PauseSignals[i], nullptr, &PreviousActions[i]);
    // A signal the game was started ignoring (a background job) stays ignored.
    if (PreviousActions[i].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = PauseSignals[i] == SIGTSTP ? RestoreTerminalAndStop : RestoreTerminalAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(PauseSignals[i], &action, nullptr);
  }
}

void ReleasePauseSignals() {
  for (std::size_t i = 0; i < PauseSignals.size(); ++i) {
    sigaction(PauseSignals[i], &PreviousActions[i], nullptr);
  }
}

ssize_t ReadRetrying(int fd, char* buffer, std::size_t size) {
  ssize_t count = 0;
  do {
    count = read(fd, buffer, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

// One key press, unechoed, without waiting for Enter. Signals still work:
// Ctrl-C must end the game, not be taken as the key.
bool WaitForKey() {
  if (tcgetattr(STDIN_FILENO, &SavedTerminal) != 0) {
    return true;
  }
  KeyTerminal = SavedTerminal;
  KeyTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  KeyTerminal.c_cc[VMIN] = 1;
  KeyTerminal.c_cc[VTIME] = 0;
  CatchPauseSignals();
  TerminalChanged = 1;
  // TCSANOW keeps what the player typed ahead.
  tcsetattr(STDIN_FILENO, TCSANOW, &KeyTerminal);
  char key = 0;
  const bool gotKey = ReadRetrying(STDIN_FILENO, &key, 1) == 1;
  // Arrows, function keys and non-ASCII characters send several bytes for
  // one press; take the rest of them too so none is read as a command.
  if (gotKey && (key == '\x1b' || static_cast<unsigned char>(key) >= 0x80)) {
    termios rest = KeyTerminal;
    rest.c_cc[VMIN] = 0;
    rest.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &rest);
    std::array<char, 32> sequence{};
    while (ReadRetrying(STDIN_FILENO, sequence.data(), sequence.size()) > 0) {
    }
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  TerminalChanged = 0;
  ReleasePauseSignals();
  return gotKey;
}

void PauseOnPosix(bool inputIsTerminal) {
  WriteText("請按任意鍵繼續……");
  if (inputIsTerminal) {
    FlushOutput();
    if (!WaitForKey()) {
      EndOfInput();
    }
  }
  EndLine();
}

void ClearOnPosix(bool outputIsTerminal) {
  // Home, clear the screen, clear the scroll-back. A file or a pipe gets a
  // form feed instead: it marks the clear without wiping a screen on replay.
  WriteRaw(outputIsTerminal ? "\x1b[H\x1b[2J\x1b[3J" : "\f");
}

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  const ssize_t count = ReadRetrying(STDIN_FILENO, buffer, size);
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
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
  ConsoleBinding binding;
  binding.ReadInput = ReadStandardInput;
  binding.WriteOutput = WriteStandardOutput;
  binding.Pause = [inputIsTerminal] { PauseOnPosix(inputIsTerminal); };
  binding.Clear = [outputIsTerminal] { ClearOnPosix(outputIsTerminal); };
  std::string note;
  binding.Encoding =
      UsableEncoding(EncodingForLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")), note);
  if (!note.empty()) {
    (void)std::fprintf(stderr, "%s\n", note.c_str());
  }
  return binding;
}
