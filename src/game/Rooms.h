// The nine rooms: their texts, indexed [X][Y] with X from west to east and
// Y from south to north, and how the current one is shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>

using RoomTexts = std::array<std::array<std::string, 3>, 3>;

void SetupRooms(RoomTexts& MapDesc);
void ShowRoom(const RoomTexts& MapDesc, std::int32_t X, std::int32_t Y);
