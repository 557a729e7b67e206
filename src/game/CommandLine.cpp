#include "CommandLine.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "Help.h"
#include "MainLoop.h"
#include "Random.h"
#include "game/Version.h"

namespace {

// What good arguments ask for.
struct Request {
  bool Help = false;
  bool Version = false;
  std::optional<std::uint32_t> Seed;
  // Paths as given.
  std::optional<std::string> Save;
  std::optional<std::string> Transcript;
};

// An argument as the player typed it, on one line: control bytes are
// shown as escapes so that the error stays the one line it promises.
std::string Quoted(std::string_view argument) {
  std::string quoted = "'";
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      constexpr std::string_view Hex = "0123456789abcdef";
      quoted += "\\x";
      quoted += Hex[byte >> 4U];
      quoted += Hex[byte & 0xFU];
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Plain decimal digits only: no sign, no blanks, nothing after.
std::optional<std::uint32_t> ParseSeed(std::string_view text) {
  std::uint32_t seed = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return seed;
}

// The arguments in order; later --seed wins, --help wins over --version.
// Returns the problem when one is bad.
std::optional<Diagnostic> Parse(std::span<const std::string_view> arguments, Request& request) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // "--" ends the options; "-", and everything after "--", is an operand,
    // and the game takes none.
    if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
      return Diagnostic{Message::ExtraOperand, {Quoted(argument)}};
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    if (name == "--help" || name == "-h" || name == "--version") {
      if (equals != std::string_view::npos) {
        return Diagnostic{Message::OptionTakesNoArgument, {std::string(name)}};
      }
      (name == "--version" ? request.Version : request.Help) = true;
    } else if (name == "--seed" || name == "--save" || name == "--transcript") {
      // The value after "=" or in the next argument.
      std::string_view value;
      if (equals != std::string_view::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        return Diagnostic{Message::OptionNeedsArgument, {std::string(name)}};
      }
      if (name == "--seed") {
        request.Seed = ParseSeed(value);
        if (!request.Seed) {
          return Diagnostic{Message::InvalidSeed, {Quoted(value)}};
        }
      } else {
        (name == "--save" ? request.Save : request.Transcript) = std::string(value);
      }
    } else {
      return Diagnostic{Message::UnrecognizedOption, {Quoted(argument)}};
    }
  }
  return std::nullopt;
}

void ShowVersion() { WriteLine("ninerooms ", ProgramVersion); }

// The whole of a file, or why it cannot be read; nothing at all (and no
// error) when there is no such file.
std::optional<std::string> ReadWholeFile(const std::string& path, int& error) {
  error = 0;
  std::FILE* file = OpenFileAsGiven(path, "rb");
  if (file == nullptr) {
    error = errno == ENOENT ? 0 : errno;
    return std::nullopt;
  }
  std::string text;
  std::array<char, 65536> chunk{};
  std::size_t count = 0;
  while ((count = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    text.append(chunk.data(), count);
  }
  if (std::ferror(file) != 0) {
    error = errno != 0 ? errno : EIO;
  }
  (void)std::fclose(file);
  return text;
}

// The save and the transcript the arguments ask for, opened, and the seed
// pinned for a save; or the exit status of a refusal, whose line has been
// written. Nothing is changed in a file that is refused.
std::optional<int> OpenKeeping(const Request& request, GameKeeping& keeping, const ErrorWriter& writeError) {
  std::optional<std::uint32_t> seed = request.Seed;
  bool fileExists = false;
  if (request.Save) {
    const std::string name = Quoted(*request.Save);
    keeping.SaveName = name;
    int error = 0;
    const std::optional<std::string> text = ReadWholeFile(*request.Save, error);
    if (error != 0) {
      writeError({Message::SaveUnreadable, {name}, error});
      return 1;
    }
    fileExists = text.has_value();
    const ParsedSave save = ParseSave(text.value_or(""));
    switch (save.Problem) {
      case SaveProblem::None:
        break;
      case SaveProblem::NotASave:
        writeError({Message::NotASave, {name}});
        return 1;
      case SaveProblem::OtherVersion:
        writeError({Message::SaveOfOtherVersion, {name, std::to_string(save.Where)}});
        return 1;
      case SaveProblem::BadEntry:
        writeError({Message::SaveBadEntry, {name, std::to_string(save.Where)}});
        return 1;
      case SaveProblem::DoesNotFit:
        writeError({Message::SaveDoesNotFit, {name, std::to_string(save.Where)}});
        return 1;
    }
    keeping.Resume = save.HasHead && !save.Ended;
    if (keeping.Resume) {
      if (seed) {
        writeError({Message::SeedWithUnfinishedSave, {name}});
        writeError({Message::TryHelp});
        return 2;
      }
      seed = save.Seed;
      keeping.Replay = save.Entries;
      keeping.SaveCompleteBytes = save.CompleteBytes;
    }
  }
  if (request.Transcript) {
    keeping.TranscriptName = Quoted(*request.Transcript);
    keeping.Transcript = OpenFileAsGiven(*request.Transcript, "ab");
    if (keeping.Transcript == nullptr) {
      writeError({Message::TranscriptUnwritable, {keeping.TranscriptName}, errno});
      return 1;
    }
  }
  if (request.Save) {
    // Opened without a change: a new game empties it only once it starts.
    keeping.Save = OpenFileAsGiven(*request.Save, fileExists ? "r+b" : "wb");
    if (keeping.Save == nullptr) {
      const int error = errno;
      if (keeping.Transcript != nullptr) {
        (void)std::fclose(keeping.Transcript);
      }
      writeError({Message::SaveUnwritable, {keeping.SaveName}, error});
      return 1;
    }
    // A save names its seed: without one given, the clock's second is it.
    keeping.Seed = seed.value_or(static_cast<std::uint32_t>(std::time(nullptr)));
    seed = keeping.Seed;
  }
  if (seed) {
    PinClock(*seed);
  }
  return std::nullopt;
}

}  // namespace

int RunCommandLine(std::span<const std::string_view> arguments, const std::function<ConsoleBinding()>& openConsole,
                   const ErrorWriter& writeError, Language language) {
  Request request;
  if (const std::optional<Diagnostic> problem = Parse(arguments, request)) {
    writeError(*problem);
    writeError({Message::TryHelp});
    return 2;
  }
  if (request.Help) {
    return RunOnConsole(openConsole(), [language] { ShowHelp(language); });
  }
  if (request.Version) {
    return RunOnConsole(openConsole(), ShowVersion);
  }
  // The seed stands in for the clock's second, which is all the clock gives.
  GameKeeping keeping;
  if (const std::optional<int> refused = OpenKeeping(request, keeping, writeError)) {
    return *refused;
  }
  const bool keeps = keeping.Save != nullptr || keeping.Transcript != nullptr;
  if (keeps) {
    KeepTheNextGame(std::move(keeping));
  }
  return RunOnConsole(openConsole(), PlayGame);
}
