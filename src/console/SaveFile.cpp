#include "SaveFile.h"

#include <charconv>
#include <optional>

namespace {

constexpr std::string_view FormatName = "ninerooms-save";

struct EntryName {
  SaveEntryKind Kind;
  std::string_view Name;
};

constexpr EntryName EntryNames[] = {
    {SaveEntryKind::Line, "line"},
    {SaveEntryKind::Answer, "answer"},
    {SaveEntryKind::Key, "key"},
    {SaveEntryKind::NoKey, "nokey"},
};

}  // namespace

// Not a surrogate, not an overlong form.
std::size_t ShownUtf8CharacterAt(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80U) {
      return 0;
    }
    code = (code << 6U) | (byte(i) & 0x3FU);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code < 0xA0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return 0;
  }
  return length;
}

namespace {

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // C1 controls are UTF-8 too, only not shown: let the shown check decide
    // the rest.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      i += 2;
      continue;
    }
    const std::size_t length = ShownUtf8CharacterAt(text, i);
    if (length == 0) {
      return false;
    }
    i += length;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return std::nullopt;
    }
    if (c != '\\') {
      bytes.push_back(c);
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes.push_back('\\');
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      bytes.push_back(static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

std::optional<std::uint32_t> Decimal(std::string_view text) {
  std::uint32_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9' || (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<SaveEntry> EntryOf(std::string_view line) {
  const std::size_t space = line.find(' ');
  const std::string_view name = line.substr(0, space);
  for (const EntryName& known : EntryNames) {
    if (known.Name != name) {
      continue;
    }
    const std::string_view payload = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // A pause that read nothing has nothing to say; a key may be unknown
    // to the console (an empty payload).
    if (known.Kind == SaveEntryKind::NoKey && space != std::string_view::npos) {
      return std::nullopt;
    }
    std::optional<std::string> bytes = Unescape(payload);
    if (!bytes) {
      return std::nullopt;
    }
    return SaveEntry{known.Kind, std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace

std::string EscapeSaveBytes(std::string_view bytes) {
  constexpr std::string_view Hex = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const bool last = i + 1 == bytes.size();
    if (c == '\\') {
      text += "\\\\";
      ++i;
    } else if (c > 0x20 && c < 0x7F) {
      text.push_back(static_cast<char>(c));
      ++i;
    } else if (c == 0x20 && !last) {
      // A blank at the end is escaped: editors drop trailing blanks.
      text.push_back(' ');
      ++i;
    } else if (const std::size_t length = c >= 0x80 ? ShownUtf8CharacterAt(bytes, i) : 0; length > 0) {
      text.append(bytes.substr(i, length));
      i += length;
    } else {
      text += "\\x";
      text.push_back(Hex[c >> 4U]);
      text.push_back(Hex[c & 0xFU]);
      ++i;
    }
  }
  return text;
}

std::string SaveHead(std::uint32_t seed) {
  return std::string(FormatName) + " " + std::to_string(SaveFormatVersion) + "\nseed " + std::to_string(seed) + "\n";
}

std::string SaveEntryLine(const SaveEntry& entry) {
  for (const EntryName& known : EntryNames) {
    if (known.Kind == entry.Kind) {
      // An empty line or a key the console does not have: the name alone,
      // with no blank at the end for an editor to drop.
      if (entry.Kind == SaveEntryKind::NoKey || entry.Bytes.empty()) {
        return std::string(known.Name) + "\n";
      }
      return std::string(known.Name) + " " + EscapeSaveBytes(entry.Bytes) + "\n";
    }
  }
  return "\n";
}

std::string SaveEndLine() { return "end\n"; }

namespace {

// Whether a game can have ended after these entries: the ferry's answer
// boarded (its first y or n is a y; any other byte asks again), and its
// pause released. Anything else before an end was not written by a game.
bool EndsAtTheFerry(const std::vector<SaveEntry>& entries) {
  const std::size_t count = entries.size();
  if (count < 2 || entries[count - 2].Kind != SaveEntryKind::Answer ||
      (entries[count - 1].Kind != SaveEntryKind::Key && entries[count - 1].Kind != SaveEntryKind::NoKey)) {
    return false;
  }
  for (const char c : entries[count - 2].Bytes) {
    if (c == 'y' || c == 'Y') {
      return true;
    }
    if (c == 'n' || c == 'N') {
      return false;
    }
  }
  return false;
}

}  // namespace

ParsedSave ParseSave(std::string_view text) {
  ParsedSave save;
  std::size_t at = 0;
  // An editor's UTF-8 signature is no part of the text.
  if (text.starts_with("\xEF\xBB\xBF")) {
    at = 3;
  }
  // Only whole lines count: the last one may have been cut short.
  const std::size_t lastNewline = text.rfind('\n');
  save.CompleteBytes = lastNewline == std::string_view::npos ? 0 : lastNewline + 1;
  std::size_t number = 0;
  bool headRead = false;
  bool seedRead = false;
  while (at < save.CompleteBytes) {
    const std::size_t newline = text.find('\n', at);
    std::string_view line = text.substr(at, newline - at);
    at = newline + 1;
    ++number;
    // CR LF, as an editor on Windows may write it: a CR of an entry is
    // always escaped, so a raw one can only be a line end.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (!headRead) {
      const std::string_view prefix = FormatName;
      if (!line.starts_with(prefix) || line.size() <= prefix.size() || line[prefix.size()] != ' ') {
        save.Problem = SaveProblem::NotASave;
        return save;
      }
      const std::optional<std::uint32_t> version = Decimal(line.substr(prefix.size() + 1));
      if (!version) {
        save.Problem = SaveProblem::NotASave;
        return save;
      }
      if (*version != SaveFormatVersion) {
        save.Problem = SaveProblem::OtherVersion;
        save.Where = *version;
        return save;
      }
      headRead = true;
      continue;
    }
    if (!IsUtf8(line)) {
      save.Problem = SaveProblem::BadEntry;
      save.Where = number;
      return save;
    }
    if (!seedRead) {
      const std::optional<std::uint32_t> seed = line.starts_with("seed ") ? Decimal(line.substr(5)) : std::nullopt;
      if (!seed) {
        save.Problem = SaveProblem::BadEntry;
        save.Where = number;
        return save;
      }
      save.Seed = *seed;
      seedRead = true;
      continue;
    }
    if (save.Ended) {
      save.Problem = SaveProblem::DoesNotFit;
      save.Where = number;
      return save;
    }
    if (line == "end") {
      if (!EndsAtTheFerry(save.Entries)) {
        save.Problem = SaveProblem::DoesNotFit;
        save.Where = number;
        return save;
      }
      save.Ended = true;
      continue;
    }
    std::optional<SaveEntry> entry = EntryOf(line);
    if (!entry) {
      save.Problem = SaveProblem::BadEntry;
      save.Where = number;
      return save;
    }
    save.Entries.push_back(std::move(*entry));
  }
  // Text that is not even a whole head: not a save, unless there is none
  // at all.
  if (!seedRead && text.size() > (text.starts_with("\xEF\xBB\xBF") ? 3U : 0U)) {
    save.Problem = SaveProblem::NotASave;
  }
  save.HasHead = seedRead;
  return save;
}
