// The game's texts in the console's encoding: converted all at once, the
// first time an encoding is asked for, so that a game never meets a text
// it cannot write halfway through.
#include <map>

#include "TextCodeset.h"

const EncodedTexts& GameTextsIn(const TextEncoding& encoding) {
  // A process writes in one encoding, two at most (the tests play several).
  static std::map<std::string, EncodedTexts, std::less<>> converted;
  const auto found = converted.find(encoding.Name);
  if (found != converted.end()) {
    return found->second;
  }
  const std::span<const std::string_view> texts = GameTexts();
  Conversion conversion = ConvertEachFromUtf8(texts, encoding);
  EncodedTexts encoded;
  encoded.Outcome = conversion.Outcome;
  encoded.Reason = std::move(conversion.Reason);
  if (encoded.Outcome == ConversionOutcome::Done) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      encoded.Bytes.emplace(texts[i], std::move(conversion.Texts[i]));
    }
  }
  return converted.emplace(encoding.Name, std::move(encoded)).first->second;
}

namespace {

// All of `texts` in one call of the converter, a line end after each, which
// costs far less than a call per text. Only where a line end is written as
// itself and the output has exactly one per text: after one, an encoding
// that shifts between sets (ISO-2022) starts again from its initial state,
// so each piece is the text's form on its own. Nothing otherwise, or when
// some text has no form.
std::optional<std::vector<std::string>> ConvertAsLines(const TextConverter& convert,
                                                       std::span<const std::string_view> texts) {
  if (convert("\n") != "\n") {
    return std::nullopt;
  }
  std::string lines;
  for (const std::string_view text : texts) {
    lines.append(text);
    lines.push_back('\n');
  }
  const std::optional<std::string> bytes = convert(lines);
  if (!bytes) {
    return std::nullopt;
  }
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t end = bytes->find('\n'); end != std::string::npos; end = bytes->find('\n', start)) {
    pieces.push_back(bytes->substr(start, end - start));
    start = end + 1;
  }
  if (pieces.size() != texts.size() || start != bytes->size()) {
    return std::nullopt;
  }
  return pieces;
}

}  // namespace

Conversion ConvertEachFromUtf8(std::span<const std::string_view> texts, const TextEncoding& encoding) {
  Conversion conversion;
  if (encoding == TextEncoding::Utf8) {
    conversion.Texts.assign(texts.begin(), texts.end());
    return conversion;
  }
  const TextConverter convert = OpenConverter(encoding, conversion);
  if (!convert) {
    return conversion;
  }
  if (std::optional<std::vector<std::string>> lines = ConvertAsLines(convert, texts)) {
    conversion.Texts = std::move(*lines);
    return conversion;
  }
  // One text at a time: for the other encodings, and to find the text that
  // has no form.
  for (const std::string_view text : texts) {
    std::optional<std::string> bytes = convert(text);
    if (!bytes) {
      conversion.Outcome = ConversionOutcome::NoForm;
      conversion.Reason = "no form for \"" + std::string(text) + "\"";
      conversion.Texts.clear();
      break;
    }
    conversion.Texts.push_back(std::move(*bytes));
  }
  return conversion;
}

std::optional<std::string> ConvertFromUtf8(std::string_view text, const TextEncoding& encoding) {
  Conversion conversion = ConvertEachFromUtf8(std::span(&text, 1), encoding);
  if (conversion.Outcome != ConversionOutcome::Done) {
    return std::nullopt;
  }
  return std::move(conversion.Texts.front());
}
