#include "ExpectedText.h"

#include <gtest/gtest.h>

#include "console/ConsoleBackend.h"
#include "support/TranscriptFiles.h"

const std::string FirstScreen =
    "這裡是中間的房間。\n"
    "此地的出口有( e：東方 w：西方 s：南方 n：北方 )\n"
    "你目前身上有 0 枚金幣。\n"
    "\n"
    "接下來該做什麼好呢？\n";

std::string WithCrLf(const std::string& text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') {
      crlf += '\r';
    }
    crlf += c;
  }
  return crlf;
}

std::string InBig5(const std::string& utf8) {
  std::string bytes;
  for (const std::string& line : LinesOf(utf8)) {
    const auto converted = ConvertFromUtf8(line, TextEncoding::Big5);
    if (!converted) {
      ADD_FAILURE() << "no Big5 form for: " << line;
      return {};
    }
    bytes += *converted;
  }
  return bytes;
}
