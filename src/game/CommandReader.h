// One turn's worth of player commands.
#pragma once

#include <cstdint>
#include <string>

void ReadCommand(std::int32_t& X, std::int32_t& Y);

// The order number (1 to 12) of the table row that takes this line.
int CommandRowFor(const std::string& Move);
