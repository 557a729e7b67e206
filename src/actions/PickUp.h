// Picking up the coins that a turn's event left on the floor.
#pragma once

#include <cstddef>
#include <string>

#include "../game/CommandRow.h"

void PickUp(std::string what);

// The object name after a "get " or "g " prefix: blanks around it are cut,
// and nothing but blanks means "coins".
std::string CutObjectName(const std::string& Move, std::size_t prefixLength);

void PickUpAfterGet(const std::string& Move, std::int32_t& X, std::int32_t& Y, bool& Continue);
void PickUpAfterG(const std::string& Move, std::int32_t& X, std::int32_t& Y, bool& Continue);
void PickUpCoins(const std::string& Move, std::int32_t& X, std::int32_t& Y, bool& Continue);
