// What the platform bindings need from the console core.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Console.h"

// Appends bytes as they are, with no conversion (control sequences).
void WriteRaw(std::string_view bytes);
// Sends what has been written so far.
void FlushOutput();
// Ends the run as if the input had ended.
[[noreturn]] void EndOfInput();

// The platform's converter from UTF-8; nothing when a text has no form in
// the target encoding.
std::optional<std::string> ConvertFromUtf8(std::string_view text, TextEncoding encoding);

// The encoding a POSIX locale asks for: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty decides; null stands for unset.
TextEncoding EncodingForLocale(const char* lcAll, const char* lcCtype, const char* lang);
