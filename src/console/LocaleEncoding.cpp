// Which encoding a locale name asks for, and whether it can be written.
// The name is pure string work, so the locale need not be installed.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "Diagnostics.h"
#include "TextCodeset.h"

namespace {

// glibc's default codeset for a locale named without one; any other such
// name is taken as UTF-8.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> DefaultCodesets = {{
    {"zh_TW", "BIG5"},
    {"zh_HK", "BIG5-HKSCS"},
    {"zh_CN", "GB2312"},
    {"zh_SG", "GB2312"},
}};

// Every byte the console writes without conversion: printable ASCII and
// the line end and form feed.
const std::string& AsciiProbe() {
  static const std::string probe = [] {
    std::string text;
    for (char c = ' '; c <= '~'; ++c) {
      text += c;
    }
    return text + "\n\f";
  }();
  return probe;
}

// Escape, shift-out or shift-in in a text's form: the codeset keeps a state
// across the bytes it writes.
bool ShiftsCharacterSets(const EncodedTexts& encoded) {
  return std::any_of(encoded.Bytes.begin(), encoded.Bytes.end(),
                     [](const auto& entry) { return entry.second.find_first_of("\x1b\x0e\x0f") != std::string::npos; });
}

}  // namespace

std::string FoldedCodeset(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c != '-' && c != '_') {
      folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return folded;
}

TextEncoding EncodingForLocale(const char* lcAll, const char* lcCtype, const char* lang) {
  std::string_view name;
  for (const char* candidate : {lcAll, lcCtype, lang}) {
    if (candidate != nullptr && *candidate != '\0') {
      name = candidate;
      break;
    }
  }
  // language[_territory][.codeset][@modifier]
  const std::size_t dot = name.find('.');
  std::string_view codeset;
  if (dot != std::string_view::npos) {
    codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
  } else {
    const std::string_view language = name.substr(0, name.find('@'));
    for (const auto& [locale, fallback] : DefaultCodesets) {
      if (language == locale) {
        codeset = fallback;
      }
    }
  }
  const std::string folded = FoldedCodeset(codeset);
  if (folded.empty() || folded == "utf8") {
    return TextEncoding::Utf8;
  }
  // The Big5 family is written as Big5, code page 950, whichever the locale
  // names: the three give the same bytes for every text of the game.
  if (folded == "big5" || folded == "big5hkscs" || folded == "cp950") {
    return TextEncoding::Big5;
  }
  return TextEncoding{std::string(codeset)};
}

TextEncoding UsableEncoding(const TextEncoding& wanted, std::optional<Diagnostic>& note) {
  note.reset();
  if (wanted == TextEncoding::Utf8) {
    return wanted;
  }
  const EncodedTexts& encoded = GameTextsIn(wanted);
  switch (encoded.Outcome) {
    case ConversionOutcome::Done:
      if (wanted == TextEncoding::Big5) {
        return wanted;
      }
      // Commands, numbers, blanks and line ends are written as they are, so
      // the codeset must keep ASCII as it is (UTF-16, say, does not).
      if (ConvertFromUtf8(AsciiProbe(), wanted) != AsciiProbe()) {
        note = Diagnostic{Message::CodesetChangesAsciiWritingUtf8, {wanted.Name}};
        return TextEncoding::Utf8;
      }
      // A codeset that shifts between character sets by escape sequences
      // (the ISO-2022 family) is not read back as it was written: the texts
      // are converted one by one, and glibc's own converter does not even
      // read back "e：東方" in ISO-2022-CN.
      if (ShiftsCharacterSets(encoded)) {
        note = Diagnostic{Message::CodesetLacksTextsWritingUtf8, {wanted.Name}};
        return TextEncoding::Utf8;
      }
      return wanted;
    case ConversionOutcome::UnknownEncoding:
      // Every system has a Big5 converter; one that lacks it is broken, and
      // the run says so rather than write what a Big5 console cannot read.
      if (wanted == TextEncoding::Big5) {
        return wanted;
      }
      note = Diagnostic{Message::NoConverterWritingUtf8, {wanted.Name}};
      return TextEncoding::Utf8;
    case ConversionOutcome::NoForm:
      note = Diagnostic{Message::CodesetLacksTextsWritingUtf8, {wanted.Name}};
      return TextEncoding::Utf8;
    case ConversionOutcome::ConverterFailed:
      break;
  }
  return wanted;
}
