// What the game's output is expected to hold, shared by the tests.
#pragma once

#include <map>
#include <string>

// Inline, so that they are made before any test file's own constants that
// are made of them.

// The centre room with no coins, and the first prompt.
inline const std::string FirstScreen =
    "這裡是中間的房間。\n"
    "此地的出口有( e：東方 w：西方 s：南方 n：北方 )\n"
    "你目前身上有 0 枚金幣。\n"
    "\n"
    "接下來該做什麼好呢？\n";
// The command prompt.
inline const std::string CommandPrompt = "接下來該做什麼好呢？\n";
// The question of the death prompt.
inline const std::string DeathPrompt = "你已經死了！三途之川的船在前方等著你，要上船嗎？(y/n)\n";
// The two lines of a revival, before its pause.
inline const std::string Revival =
    "Oru大神以巫師的神力使你原地復活！\n"
    "你心懷感激地將身上的金幣全部交出當成治療費。\n";
// The ferryman's four lines when the player boards, before the pause.
inline const std::string Ferry =
    "擺渡人拉拉：你好！你好！\n"
    "擺渡人拉拉：抱抱！\n"
    "擺渡人拉拉：說．再．見！\n"
    "擺渡人拉拉：再見！\n";
// The key request of a pause where there is no command interpreter.
inline const std::string KeyRequest = "請按任意鍵繼續……\n";

// What --help writes, in UTF-8: tests/commandline/help.txt in Chinese,
// help.en.txt in English.
std::string HelpText();
std::string EnglishHelpText();
// The last line of --help on Windows, where the rules are a page in the
// zip: tests/commandline/help-rules-windows.txt.
std::string WindowsRulesLine();

// The same text with every LF written as CR LF.
std::string WithCrLf(const std::string& text);

// An expected text with its "[pause]" and "[clear]" lines as a pipe shows
// them on POSIX: the key request on a line of its own, and a form feed.
std::string AsWrittenToAPipe(const std::string& expected);

// The Big5 bytes of every line the transcripts show, keyed by the line in
// UTF-8 (no line end): the table lines.big5 beside the transcripts, made
// with the iconv tool and not with the converter under test.
const std::map<std::string, std::string>& Big5Lines();

// A UTF-8 text in Big5, line by line from that table. A line may start with
// ASCII that is not in the table (an interpreter's key request without a
// line end); a line that is neither ASCII nor in the table throws.
std::string InBig5(const std::string& utf8);
