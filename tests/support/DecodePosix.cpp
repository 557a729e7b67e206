/*
 * Runs the bytes through iconv, one piece of output at a time, and gives the text only if the
 * whole input was taken as valid.
 */
#include <iconv.h>

#include <array>
#include <cerrno>

#include "support/DecodeToUtf8.h"

const TextEncoding OtherChineseEncoding{"GB18030"};

std::optional<std::string> DecodeToUtf8(std::string_view bytes, const TextEncoding& encoding) {
  iconv_t decoder = iconv_open("UTF-8", encoding.Name.c_str());
  if (decoder == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv's own error value
    return std::nullopt;
  }
  std::string input(bytes);
  char* in = input.data();
  std::size_t inLeft = input.size();
  std::string text;
  bool valid = true;
  while (valid && inLeft != 0) {
    std::array<char, 4096> piece{};
    char* out = piece.data();
    std::size_t outLeft = piece.size();
    // E2BIG only means a full piece: in and inLeft have moved on, and the next round continues
    // there. Other errors, a character cut short at the end included, stop the loop.
    valid = iconv(decoder, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) || errno == E2BIG;
    text.append(piece.data(), out);
  }
  iconv_close(decoder);
  return valid ? std::optional(text) : std::nullopt;
}
