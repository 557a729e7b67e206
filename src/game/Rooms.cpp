/*
 * Fills the grid of room texts and prints a room with its exits and the gold carried. SetupRooms
 * comes before ShowRoom, and it also seeds the generator, so it has to run before the first draw.
 */
#include "Rooms.h"

#include "../console/Console.h"
#include "GameState.h"
#include "Random.h"

void SetupRooms(RoomTexts& MapDesc) {
  MapDesc[0][2] = "這裡是左上角的房間。";
  MapDesc[1][2] = "這裡是正上方的房間。";
  MapDesc[2][2] = "這裡是右上角的房間。";
  MapDesc[0][1] = "這裡是左邊的房間。";
  MapDesc[1][1] = "這裡是中間的房間。";
  MapDesc[2][1] = "這裡是右邊的房間。";
  MapDesc[0][0] = "這裡是左下角的房間。";
  MapDesc[1][0] = "這裡是正下方的房間。";
  MapDesc[2][0] = "這裡是右下角的房間。";
  SeedRandom(static_cast<std::uint32_t>(ClockSeconds()));
}

void ShowRoom(const RoomTexts& MapDesc, std::int32_t X, std::int32_t Y) {
  // X and Y must be 0 to 2, as the indexing checks nothing.
  WriteLine(MapDesc[static_cast<std::size_t>(X)][static_cast<std::size_t>(Y)]);
  WriteText("此地的出口有( ");
  if (X < 2) {
    WriteText("e：東方 ");
  }
  if (X > 0) {
    WriteText("w：西方 ");
  }
  if (Y > 0) {
    WriteText("s：南方 ");
  }
  if (Y < 2) {
    WriteText("n：北方 ");
  }
  WriteLine(")");
  WriteText("你目前身上有 ");
  WriteText(Gold);
  WriteText(" 枚金幣。");
  EndLine();
  EndLine();
}
