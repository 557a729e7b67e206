// Reads bytes of another encoding back into UTF-8 with a converter of the
// tests' own, not the console's: iconv on POSIX, the code page functions
// on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"

// Nothing when the bytes are not valid in `encoding`.
std::optional<std::string> DecodeToUtf8(std::string_view bytes, const TextEncoding& encoding);

// A second complete encoding of the game's texts for the transcripts:
// GB18030, or GBK under wine, which has no code page 54936.
extern const TextEncoding OtherChineseEncoding;
