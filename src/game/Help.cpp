// --help. Its texts are converted when it is shown, not at every start
// (see CMakeLists.txt): a game that never shows them pays nothing for them.
#include "Help.h"

#include "../console/Console.h"

// The usage in the player's language, as the diagnostics are.
void ShowHelp(Language language) {
  // Any language other than English falls through to the Chinese text below, so an option or
  // command that changes has to be changed in both halves.
  if (language == Language::English) {
    WriteLine("Usage: ninerooms [--seed N] [--save FILE] [--transcript FILE]");
    WriteLine("       ninerooms --help");
    WriteLine("       ninerooms --version");
    WriteLine("A text adventure: walk between nine rooms, pick up coins, face the enemies.");
    // Case matters because the command table compares exactly: "E" is answered as wrong input.
    WriteLine("Type one command a line, in lower case:");
    WriteLine("  e, w, s, n                  go east, west, south, north");
    WriteLine("  get coins, g coins, get, g  pick up the coins on the floor");
    WriteLine("  fight                       fight the enemy");
    WriteLine("  flee                        run away, which does not always work");
    WriteLine("  drop                        give the enemy every coin you carry");
    // Quitting leads to the ferry's question below, not straight out of the program.
    WriteLine("  quit                        give up and die at once");
    // This has to agree with the answer loop in PlayGame, which also takes Y and N; any other
    // answer repeats the question.
    WriteLine("After a death the ferry asks whether to board: y boards and ends the game;");
    WriteLine("n comes back to life where you fell, and gives up every coin.");
    WriteLine("Options:");
    // The upper end is 2^32 - 1, the largest seed a std::uint32_t holds; 4294967296 is refused as
    // an invalid seed.
    WriteLine("  --seed N   seed the game with N (0 to 4294967295) in place of the clock,");
    WriteLine("             to play the same game again");
    WriteLine("  --save FILE");
    WriteLine("             keep this game in FILE, at every line and key read; when FILE");
    WriteLine("             holds a game not yet over, take it up where it stopped");
    WriteLine("  --transcript FILE");
    WriteLine("             add the whole game's text, every typed line too, to FILE in UTF-8");
    WriteLine("  -h, --help show this help");
    WriteLine("  --version  show the version");
    // Only the place where the rules are found differs here, so one of two whole lines is chosen.
    WriteLine(RulesBesideTheProgram ? "Every rule is in rules.html in the game's folder"
                                    : "Every rule is in the manual page: man 6 ninerooms");
    // Without this return the Chinese usage would follow the English one.
    return;
  }
  WriteLine("用法：ninerooms [--seed N] [--save 檔案] [--transcript 檔案]");
  WriteLine("      ninerooms --help");
  WriteLine("      ninerooms --version");
  WriteLine("在九個房間之間走動、撿金幣、面對敵人的文字冒險遊戲。");
  WriteLine("每行輸入一個指令，全用小寫：");
  // The mark 、 is as wide as a comma and a blank on a terminal that gives it two columns, so the
  // same run of blanks lines up the descriptions in both languages.
  WriteLine("  e、w、s、n                  往東、西、南、北走");
  WriteLine("  get coins、g coins、get、g  撿起地上的金幣");
  WriteLine("  fight                       與敵人戰鬥");
  WriteLine("  flee                        逃走，不一定逃得掉");
  WriteLine("  drop                        把身上的金幣全部交給敵人");
  WriteLine("  quit                        放棄，直接死去");
  WriteLine("死後會問要不要上船：y 上船，遊戲結束；n 原地復活，金幣全部交出。");
  WriteLine("選項：");
  WriteLine("  --seed N   以 N（0 到 4294967295）代替時鐘當亂數種子，重玩同一局");
  WriteLine("  --save 檔案");
  WriteLine("             把這一局存在檔案裡，每讀一行、每按一鍵就存一次；檔案裡有");
  WriteLine("             還沒結束的一局時，從停下的地方接著玩");
  WriteLine("  --transcript 檔案");
  WriteLine("             把整局的文字（含輸入的每一行）以 UTF-8 接著寫進檔案");
  WriteLine("  -h, --help 顯示這段說明");
  WriteLine("  --version  顯示版本");
  // The Chinese line names the English page as well, while the English line names only its own.
  WriteLine(RulesBesideTheProgram ? "完整的規則見遊戲資料夾中的 規則.html（英文版 rules.html）"
                                  : "完整的規則見說明頁：man 6 ninerooms");
}
