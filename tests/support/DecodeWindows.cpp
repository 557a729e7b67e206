/*
 * Goes from the code page through UTF-16 to UTF-8, each buffer sized for the worst case
 * beforehand.
 */
#include <windows.h>

#include <climits>

#include "support/DecodeToUtf8.h"

const TextEncoding OtherChineseEncoding{"GBK"};

std::optional<std::string> DecodeToUtf8(std::string_view bytes, const TextEncoding& encoding) {
  const UINT codePage = encoding.Name == "GBK" ? 936 : encoding.Name == "BIG5" ? 950 : 0;
  // The bound keeps wideSize * 3 below within an int.
  if (codePage == 0 || bytes.size() > INT_MAX / 4) {
    return std::nullopt;
  }
  // MultiByteToWideChar fails on a length of zero, so empty input is answered here.
  if (bytes.empty()) {
    return std::string();
  }
  const int size = static_cast<int>(bytes.size());
  std::wstring wide(bytes.size(), L'\0');
  const int wideSize = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), size);
  if (wideSize <= 0) {
    return std::nullopt;
  }
  // One UTF-16 unit takes at most 3 bytes of UTF-8; a surrogate pair takes 4 for its two.
  std::string text(static_cast<std::size_t>(wideSize) * 3, '\0');
  const int textSize =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, text.data(), wideSize * 3, nullptr, nullptr);
  if (textSize <= 0) {
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(textSize));
  return text;
}
