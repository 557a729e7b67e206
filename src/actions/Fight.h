// Fighting the enemy: one of six scripted scenes, half of them won.
#pragma once

#include "../game/CommandRow.h"

void Fight();

void FightCommand(const std::string& Move, std::int32_t& X, std::int32_t& Y, bool& Continue);
