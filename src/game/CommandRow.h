// The shape of a row handler of the command reader: it gets the line and
// the position, and sets `Continue` when the reader should prompt again.
#pragma once

#include <cstdint>
#include <string>

using CommandHandler = void (*)(const std::string& Move, std::int32_t& X, std::int32_t& Y, bool& Continue);
