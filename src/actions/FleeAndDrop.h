// The other answers to the enemy: running away, or handing over every coin.
#pragma once

#include "../game/CommandRow.h"

void Flee();
void DropCoins();

void FleeCommand(const std::string& Move, std::int32_t& X, std::int32_t& Y, bool& Continue);
void DropCommand(const std::string& Move, std::int32_t& X, std::int32_t& Y, bool& Continue);
