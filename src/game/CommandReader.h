// One turn's worth of player commands.
#pragma once

#include <cstdint>
#include <string>

void ReadCommand(std::int32_t& X, std::int32_t& Y);
