// The floor the game's own cost is measured against: it reads the same
// input and writes a recorded transcript with the same write calls (one per
// line, a form feed alone), and does nothing else.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The game reads its input in pieces of this size.
constexpr std::size_t InputBlock = std::size_t{64} * 1024;
// Transcript lines are far shorter; the buffer holds a block and a carry.
constexpr std::size_t TranscriptBlock = std::size_t{64} * 1024;

char InputBuffer[InputBlock];
char TranscriptBuffer[2 * TranscriptBlock];

ssize_t ReadRetrying(int fd, char* buffer, std::size_t size) {
  ssize_t count = 0;
  do {
    count = read(fd, buffer, size);
  } while (count < 0 && errno == EINTR);
  return count;
}

bool WriteAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t count = write(STDOUT_FILENO, bytes, size);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// One write per line, and a form feed in a write of its own, as the game
// flushes them. Returns how many bytes at the end are an unfinished line.
std::size_t WriteLines(const char* bytes, std::size_t size, bool* ok) {
  const char* start = bytes;
  const char* const end = bytes + size;
  while (start < end) {
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    if (newline == nullptr) {
      break;
    }
    const auto* formFeed =
        static_cast<const char*>(std::memchr(start, '\f', static_cast<std::size_t>(newline - start)));
    const char* last = formFeed != nullptr ? formFeed : newline;
    if (!WriteAll(start, static_cast<std::size_t>(last + 1 - start))) {
      *ok = false;
      return 0;
    }
    start = last + 1;
  }
  return static_cast<std::size_t>(end - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: %s TRANSCRIPT < INPUT > OUTPUT\n", argv[0]);
    return 2;
  }
  const int transcript = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (transcript < 0) {
    std::perror(argv[1]);
    return 2;
  }
  while (ReadRetrying(STDIN_FILENO, InputBuffer, sizeof InputBuffer) > 0) {
  }
  std::size_t carried = 0;
  bool ok = true;
  for (;;) {
    const ssize_t count = ReadRetrying(transcript, TranscriptBuffer + carried, TranscriptBlock);
    if (count < 0) {
      std::perror(argv[1]);
      return 2;
    }
    const std::size_t filled = carried + static_cast<std::size_t>(count);
    if (count == 0) {
      // The transcript ends with a line end; anything else is written as is.
      return carried == 0 || WriteAll(TranscriptBuffer, carried) ? 0 : 1;
    }
    const std::size_t rest = WriteLines(TranscriptBuffer, filled, &ok);
    if (!ok) {
      return 1;
    }
    if (rest > TranscriptBlock) {
      (void)std::fprintf(stderr, "%s: a line longer than %zu bytes\n", argv[1], TranscriptBlock);
      return 2;
    }
    std::memmove(TranscriptBuffer, TranscriptBuffer + filled - rest, rest);
    carried = rest;
  }
}
