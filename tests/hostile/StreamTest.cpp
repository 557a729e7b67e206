// Standard input and output as parents hand them over: non-blocking, slow,
// unreadable or unwritable. A stream that is slow is not one that ended,
// and one that fails is reported, not taken for the end of the game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <thread>

#include "process/RunProgram.h"
#include "support/ExpectedText.h"

namespace {

enum class Input {
  Script,           // a pipe the script is written into at once
  NonBlockingLate,  // a non-blocking pipe, the script written late and in pieces
  Empty,            // a pipe closed at once: end of input
  Directory,        // EISDIR
  Closed,           // EBADF
  Unreadable,       // EIO: the test's own /proc/self/mem, at address 0
};

enum class Output {
  Pipe,        // read as fast as it comes
  SlowReader,  // read in small pieces with pauses
  NonBlockingSlowReader,
  Closed,          // EBADF
  FullDisk,        // ENOSPC: /dev/full
  HungUpTerminal,  // EIO: a terminal whose other side has gone
};

struct StreamCase {
  const char* Name;
  Input In;
  Output Out;
  int ExitStatus;
  bool WholeGame;      // the output is the whole game, or only the first screen (when there is a reader)
  const char* Errors;  // the whole standard error
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.Name; }

// Wrong inputs enough for far more output than a pipe holds, then the ferry.
constexpr int WrongInputs = 20000;

std::string Script() {
  std::string script;
  for (int i = 0; i < WrongInputs; ++i) {
    script += "E\n";
  }
  return script + "quit\ny\n";
}

std::string WholeGame() {
  std::string output = FirstScreen;
  for (int i = 0; i < WrongInputs; ++i) {
    output += "錯誤的輸入！\n" + CommandPrompt;
  }
  return output + "\f" + DeathPrompt + Ferry + KeyRequest;
}

const StreamCase Cases[] = {
    {"NonBlockingInputWrittenLate", Input::NonBlockingLate, Output::Pipe, 0, true, ""},
    {"NonBlockingOutputToASlowReader", Input::Script, Output::NonBlockingSlowReader, 0, true, ""},
    {"BlockingOutputToASlowReader", Input::Script, Output::SlowReader, 0, true, ""},
    {"EndOfInput", Input::Empty, Output::Pipe, 0, false, ""},
    {"InputIsADirectory", Input::Directory, Output::Pipe, 1, false,
     "ninerooms: cannot read standard input: Is a directory\n"},
    {"InputClosed", Input::Closed, Output::Pipe, 1, false,
     "ninerooms: cannot read standard input: Bad file descriptor\n"},
    {"InputFailsWithEio", Input::Unreadable, Output::Pipe, 1, false,
     "ninerooms: cannot read standard input: Input/output error\n"},
    {"OutputClosed", Input::Script, Output::Closed, 1, false,
     "ninerooms: cannot write standard output: Bad file descriptor\n"},
    {"OutputToAFullDisk", Input::Script, Output::FullDisk, 1, false,
     "ninerooms: cannot write standard output: No space left on device\n"},
    {"OutputToAHungUpTerminal", Input::Script, Output::HungUpTerminal, 1, false,
     "ninerooms: cannot write standard output: Input/output error\n"},
};

enum class NonBlocking { Neither, ReadEnd, WriteEnd };

bool MakePipe(int& readEnd, int& writeEnd, NonBlocking which) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return false;
  }
  readEnd = fds[0];
  writeEnd = fds[1];
  const int end = which == NonBlocking::ReadEnd ? readEnd : writeEnd;
  return which == NonBlocking::Neither || fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK) == 0;
}

class Streams : public testing::TestWithParam<StreamCase> {};

TEST_P(Streams, PlayWholeOrSayWhyNot) {
  const StreamCase& c = GetParam();
  const std::string script = Script();

  int input = -1;
  int writeEnd = -1;
  if (c.In == Input::Script || c.In == Input::NonBlockingLate || c.In == Input::Empty) {
    ASSERT_TRUE(
        MakePipe(input, writeEnd, c.In == Input::NonBlockingLate ? NonBlocking::ReadEnd : NonBlocking::Neither));
  } else if (c.In == Input::Directory) {
    input = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else if (c.In == Input::Unreadable) {
    input = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  }

  int output = -1;
  int readEnd = -1;
  if (c.Out == Output::Pipe || c.Out == Output::SlowReader || c.Out == Output::NonBlockingSlowReader) {
    ASSERT_TRUE(MakePipe(readEnd, output,
                         c.Out == Output::NonBlockingSlowReader ? NonBlocking::WriteEnd : NonBlocking::Neither));
  } else if (c.Out == Output::FullDisk) {
    output = open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else if (c.Out == Output::HungUpTerminal) {
    int controller = -1;
    ASSERT_EQ(openpty(&controller, &output, nullptr, nullptr, nullptr), 0);
    close(controller);
  }

  ProgramSetup setup;
  setup.Environment = {"LANG=C.UTF-8"};
  setup.Input = input >= 0 ? OnDescriptor(input) : ClosedStream;
  setup.Output = output >= 0 ? OnDescriptor(output) : ClosedStream;
  StartedProgram game({NINEROOMS_EXECUTABLE}, setup);
  if (output >= 0) {
    close(output);
  }
  // A game that fails stops reading: the writer's next write must fail,
  // not end the test.
  const SigpipeIgnoredHere sigpipeIgnored;
  std::thread writer([&] {
    if (writeEnd < 0) {
      return;
    }
    if (c.In == Input::NonBlockingLate) {
      // The game finds nothing to read for a while, then pieces.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      for (std::size_t pos = 0; pos < script.size(); pos += 4096) {
        const std::string_view piece = std::string_view(script).substr(pos, 4096);
        EXPECT_EQ(write(writeEnd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else if (c.In == Input::Script) {
      // A game that fails stops reading: the rest of the script is refused.
      for (std::string_view rest = script; !rest.empty();) {
        const ssize_t count = write(writeEnd, rest.data(), rest.size());
        if (count <= 0) {
          break;
        }
        rest.remove_prefix(static_cast<std::size_t>(count));
      }
    }
    close(writeEnd);
  });
  std::string received;
  if (readEnd >= 0) {
    const bool slow = c.Out != Output::Pipe;
    char buffer[4096];
    for (ssize_t count = 0; (count = read(readEnd, buffer, slow ? 1024 : sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(count));
      if (slow && received.size() % (std::size_t{64} * 1024) < 1024) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  const ProgramRun ending = game.Finish(std::chrono::seconds(120));
  writer.join();

  EXPECT_FALSE(ending.TimedOut);
  EXPECT_EQ(ending.Signal, 0);
  EXPECT_EQ(ending.ExitStatus, c.ExitStatus);
  EXPECT_EQ(ending.Errors, c.Errors);
  if (readEnd >= 0) {
    const std::string expected = c.WholeGame ? WholeGame() : FirstScreen;
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the output differs from the expected game";
    close(readEnd);
  }
  if (c.In == Input::NonBlockingLate) {
    // The flags belong to the file description the test shares with the game.
    EXPECT_NE(fcntl(input, F_GETFL) & O_NONBLOCK, 0);
  }
  if (input >= 0) {
    close(input);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Streams, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<StreamCase>& param) { return param.param.Name; });

}  // namespace
