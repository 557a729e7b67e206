// The real executable in each locale a Chinese console may have: the exact
// bytes of its first screen, and the line on standard error when it has to
// fall back to UTF-8. The expected bytes are written out here, not made by
// a converter.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/Diagnostics.h"
#include "console/TextCodeset.h"
#include "process/RunProgram.h"
#include "support/ExpectedText.h"
#include "support/PrintedName.h"
#include "support/TranscriptFiles.h"

namespace {

namespace fs = std::filesystem;

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// The first screen: the centre room with no coins, and the first prompt.
const std::string Big5Screen = FromHex(
    "b3 6f b8 cc ac 4f a4 a4 b6 a1 aa ba a9 d0 b6 a1 a1 43 0a a6 b9 a6 61 aa ba a5 58 a4 66 a6 b3 28 20 65 a1 47 "
    "aa 46 a4 e8 20 77 a1 47 a6 e8 a4 e8 20 73 a1 47 ab 6e a4 e8 20 6e a1 47 a5 5f a4 e8 20 29 0a a7 41 a5 d8 ab "
    "65 a8 ad a4 57 a6 b3 20 30 20 aa 54 aa f7 b9 f4 a1 43 0a 0a b1 b5 a4 55 a8 d3 b8 d3 b0 b5 a4 b0 bb f2 a6 6e "
    "a9 4f a1 48 0a ");
// GBK and GB18030 agree on every character of it.
const std::string GbkScreen = FromHex(
    "df 40 d1 65 ca c7 d6 d0 e9 67 b5 c4 b7 bf e9 67 a1 a3 0a b4 cb b5 d8 b5 c4 b3 f6 bf da d3 d0 28 20 65 a3 ba "
    "96 7c b7 bd 20 77 a3 ba ce f7 b7 bd 20 73 a3 ba c4 cf b7 bd 20 6e a3 ba b1 b1 b7 bd 20 29 0a c4 e3 c4 bf c7 "
    "b0 c9 ed c9 cf d3 d0 20 30 20 c3 b6 bd f0 8e c5 a1 a3 0a 0a bd d3 cf c2 81 ed d4 93 d7 f6 ca b2 fc 4e ba c3 "
    "c4 d8 a3 bf 0a ");
const std::string EucTwScreen = FromHex(
    "dd d5 e6 d3 d1 d2 c4 e3 e2 e6 ce fb cd d2 e2 e6 a1 a4 0a c8 ba c7 e2 ce fb c5 f8 c4 c7 c8 b4 28 20 65 a1 a8 "
    "ce a9 c5 c9 20 77 a1 a8 c8 e9 c5 c9 20 73 a1 a8 d0 b2 c5 c9 20 6e a1 a8 c6 a1 c5 c9 20 29 0a c9 a3 c6 f8 d0 "
    "a9 cb ce c4 b8 c8 b4 20 30 20 ce b7 cf da e8 dc a1 a4 0a 0a da d9 c4 b6 cb f4 e6 da d8 f8 c4 ef eb fb c7 ef "
    "cc d1 a1 a9 0a ");

std::string NoFormLine(const std::string& codeset) {
  return "ninerooms: the locale's codeset " + codeset + " cannot show every text of the game; writing UTF-8\n";
}

std::string ChineseNoFormLine(const std::string& codeset) {
  return "ninerooms: 語系的字元集 " + codeset + " 無法顯示遊戲的每一段文字，改以 UTF-8 輸出\n";
}

std::string ChineseNoConverterLine(const std::string& codeset) {
  return "ninerooms: 無法開啟轉換到語系字元集 " + codeset + " 的轉換器，改以 UTF-8 輸出\n";
}

struct UsableCase {
  std::string Wanted;
  std::string Written;
  std::string Note;  // the line for standard error, or empty
};

void PrintTo(const UsableCase& c, std::ostream* out) { *out << c.Wanted; }

class UsableEncodingFor : public testing::TestWithParam<UsableCase> {};

// Every text is tried before the first is written: a codeset that lacks
// one of them is never used.
TEST_P(UsableEncodingFor, KeepsACodesetOnlyWhenEveryTextHasAForm) {
  const UsableCase& c = GetParam();
  std::optional<Diagnostic> note;
  EXPECT_EQ(UsableEncoding({c.Wanted}, note).Name, c.Written);
  EXPECT_EQ(note ? RenderedDiagnostic(*note, Language::English, TextEncoding::Utf8) : "", c.Note);
}

INSTANTIATE_TEST_SUITE_P(
    Codesets, UsableEncodingFor,
    testing::Values(UsableCase{"UTF-8", "UTF-8", ""}, UsableCase{"BIG5", "BIG5", ""}, UsableCase{"GBK", "GBK", ""},
                    UsableCase{"gb18030", "gb18030", ""}, UsableCase{"EUC-TW", "EUC-TW", ""},
                    UsableCase{"GB2312", "UTF-8", NoFormLine("GB2312")},
                    UsableCase{"ISO-8859-1", "UTF-8", NoFormLine("ISO-8859-1")},
                    UsableCase{"ISO-2022-CN", "UTF-8", NoFormLine("ISO-2022-CN")},
                    UsableCase{"ISO-2022-CN-EXT", "UTF-8", NoFormLine("ISO-2022-CN-EXT")},
                    UsableCase{"big5x", "UTF-8",
                               "ninerooms: no converter to the locale's codeset big5x could be opened; writing "
                               "UTF-8\n"}),
    PrintedName<UsableCase>);

// The texts are converted all in one call where the encoding allows; each
// must still be the text's own form, as a call for it alone gives, also in
// encodings that shift between sets (ISO-2022-CN, UTF-7) or have no plain
// line end (UTF-16).
TEST(GameTextsIn, EachCodesetGivesEveryTextItsOwnForm) {
  for (const char* codeset : {"BIG5", "GB18030", "EUC-TW", "ISO-2022-CN", "ISO-2022-CN-EXT", "UTF-7", "UTF-16"}) {
    const EncodedTexts& encoded = GameTextsIn({codeset});
    ASSERT_EQ(encoded.Outcome, ConversionOutcome::Done) << codeset;
    for (const std::string_view text : GameTexts()) {
      EXPECT_EQ(encoded.Bytes.at(text), ConvertFromUtf8(text, {codeset})) << codeset << ": " << text;
    }
  }
}

// Runs the game on an empty input (it shows the first screen and ends);
// `wrapper` runs before it.
ProgramRun RunGame(const std::vector<std::string>& environment, std::vector<std::string> wrapper = {}) {
  wrapper.emplace_back(NINEROOMS_EXECUTABLE);
  return RunProgram(wrapper, environment, "");
}

struct LocaleRow {
  const char* Lang;
  std::string Screen;
  std::string Errors;
};

void PrintTo(const LocaleRow& row, std::ostream* out) { *out << row.Lang; }

class Locale : public testing::TestWithParam<LocaleRow> {};

TEST_P(Locale, WritesTheFirstScreenInItsCodeset) {
  const LocaleRow& row = GetParam();
  const ProgramRun game = RunGame({std::string("LANG=") + row.Lang});
  EXPECT_EQ(game.Output, row.Screen);
  EXPECT_EQ(game.Errors, row.Errors);
  EXPECT_EQ(game.ExitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codesets, Locale,
    testing::Values(LocaleRow{"zh_TW.UTF-8", FirstScreen, ""}, LocaleRow{"zh_TW.Big5", Big5Screen, ""},
                    LocaleRow{"zh_HK.Big5-HKSCS", Big5Screen, ""}, LocaleRow{"zh_TW", Big5Screen, ""},
                    LocaleRow{"zh_HK", Big5Screen, ""}, LocaleRow{"zh_CN.GBK", GbkScreen, ""},
                    LocaleRow{"zh_CN.GB18030", GbkScreen, ""}, LocaleRow{"zh_TW.EUC-TW", EucTwScreen, ""},
                    LocaleRow{"zh_CN.GB2312", FirstScreen, ChineseNoFormLine("GB2312")},
                    LocaleRow{"zh_CN", FirstScreen, ChineseNoFormLine("GB2312")},
                    LocaleRow{"en_US.ISO-8859-1", FirstScreen, NoFormLine("ISO-8859-1")},
                    LocaleRow{"zh_TW.big5x", FirstScreen, ChineseNoConverterLine("big5x")},
                    LocaleRow{"en_US.big5x", FirstScreen,
                              "ninerooms: no converter to the locale's codeset big5x could be opened; writing UTF-8\n"},
                    LocaleRow{"zh_TW.UTF-16", FirstScreen,
                              "ninerooms: 語系的字元集 UTF-16 不能原樣保留 ASCII，改以 UTF-8 輸出\n"},
                    LocaleRow{"en_US.UTF-16", FirstScreen,
                              "ninerooms: the locale's codeset UTF-16 does not keep ASCII as it is; writing UTF-8\n"},
                    LocaleRow{"C", FirstScreen, ""}, LocaleRow{"POSIX", FirstScreen, ""}),
    [](const testing::TestParamInfo<LocaleRow>& param) { return AsTestName(param.param.Lang); });

// Where glibc keeps its converters: the gconv directory beside the C library.
fs::path GconvDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&iconv_open), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  const fs::path directory = fs::canonical(info.dli_fname).parent_path() / "gconv";
  return fs::exists(directory / "gconv-modules") ? directory : fs::path();
}

// A system whose converters are missing, made by hiding the gconv directory
// behind an empty one in a mount namespace of the game's own.
TEST(Locale, WithoutItsConverterBig5EndsBeforeWritingAndOthersFallBack) {
  const fs::path gconv = GconvDirectory();
  if (gconv.empty()) {
    GTEST_SKIP() << "glibc's gconv directory was not found beside the C library";
  }
  if (RunProgram({"unshare", "-m", "true"}, {}, "").ExitStatus != 0) {
    GTEST_SKIP() << "unshare -m is not allowed here (it needs root or CAP_SYS_ADMIN)";
  }
  const fs::path empty = fs::path(testing::TempDir()) / ("locale-test-no-gconv-" + std::to_string(getpid()));
  fs::create_directories(empty);
  const std::vector<std::string> hidden = {
      "unshare",      "-m",          "/bin/sh", "-c", "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
      empty.string(), gconv.string()};

  // With no way to write Big5 the line is in English, which a Big5 console
  // shows too, though the player's language is Chinese.
  const ProgramRun big5 = RunGame({"LANG=zh_TW.Big5"}, hidden);
  EXPECT_EQ(big5.Output, "");
  EXPECT_EQ(big5.Errors, "ninerooms: cannot write BIG5: no converter to it could be opened\n");
  EXPECT_EQ(big5.ExitStatus, 1);

  const ProgramRun gbk = RunGame({"LANG=zh_CN.GBK"}, hidden);
  EXPECT_EQ(gbk.Output, FirstScreen);
  EXPECT_EQ(gbk.Errors, ChineseNoConverterLine("GBK"));
  EXPECT_EQ(gbk.ExitStatus, 0);
  const ProgramRun gbkInEnglish = RunGame({"LANGUAGE=en", "LANG=zh_CN.GBK"}, hidden);
  EXPECT_EQ(gbkInEnglish.Output, FirstScreen);
  EXPECT_EQ(gbkInEnglish.Errors,
            "ninerooms: no converter to the locale's codeset GBK could be opened; writing UTF-8\n");

  // UTF-8 needs no converter at all.
  const ProgramRun utf8 = RunGame({"LANG=C.UTF-8"}, hidden);
  EXPECT_EQ(utf8.Output, FirstScreen);
  EXPECT_EQ(utf8.Errors, "");
  EXPECT_EQ(utf8.ExitStatus, 0);
  fs::remove(empty);
}

// An error with no Chinese form of its own is told in the C library's
// words; with no converter to the console's encoding the whole line is in
// English.
TEST(Diagnostics, FallBackToTheCLibraryAndToEnglish) {
  const Diagnostic unknownError{Message::CannotRead, {}, EXDEV};
  EXPECT_EQ(RenderedDiagnostic(unknownError, Language::Chinese, TextEncoding::Utf8),
            std::string("ninerooms: 無法讀取標準輸入：") + std::strerror(EXDEV) + "\n");
  const Diagnostic knownError{Message::CannotWrite, {}, EPIPE};
  EXPECT_EQ(RenderedDiagnostic(knownError, Language::Chinese, {"big5x"}),
            std::string("ninerooms: cannot write standard output: ") + std::strerror(EPIPE) + "\n");
  EXPECT_EQ(RenderedDiagnostic(knownError, Language::Chinese, TextEncoding::Utf8),
            "ninerooms: 無法寫入標準輸出：管線的另一端已經關閉\n");
  EXPECT_EQ(RenderedDiagnostic({Message::CannotWrite}, Language::Chinese, TextEncoding::Utf8),
            "ninerooms: 無法寫入標準輸出\n");
}

// The diagnostics convert themselves when they are written: each has a
// Chinese form in every Chinese codeset the game writes, the errors' own
// words included, so none falls back to English there.
TEST(Diagnostics, HaveAChineseFormInEveryChineseCodeset) {
  constexpr std::array<Message, 12> every = {Message::UnrecognizedOption,
                                             Message::OptionTakesNoArgument,
                                             Message::OptionNeedsArgument,
                                             Message::InvalidSeed,
                                             Message::ExtraOperand,
                                             Message::TryHelp,
                                             Message::CannotRead,
                                             Message::CannotWrite,
                                             Message::CannotWriteEncoding,
                                             Message::NoConverterWritingUtf8,
                                             Message::CodesetLacksTextsWritingUtf8,
                                             Message::CodesetChangesAsciiWritingUtf8};
  for (const char* codeset : {"BIG5", "GBK", "GB18030", "EUC-TW"}) {
    for (const Message id : every) {
      for (const int error : {0, EPIPE, ENOSPC, EIO, EBADF, EISDIR, EFBIG, EINVAL, ENXIO, EACCES, EROFS}) {
        const Diagnostic diagnostic{id, {"x", "y"}, error};
        const std::string utf8 = RenderedDiagnostic(diagnostic, Language::Chinese, TextEncoding::Utf8);
        EXPECT_EQ(RenderedDiagnostic(diagnostic, Language::Chinese, {codeset}), ConvertFromUtf8(utf8, {codeset}))
            << codeset << ": " << utf8;
      }
    }
  }
}

// The game's own lines on standard error in the player's language: the
// first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set chooses it,
// and the codeset (LC_ALL, LC_CTYPE, LANG) the bytes, as for the game's
// texts. The exit status is the same in every language.
enum class Streams {
  Pipes,           // an empty input, the output read
  InputDirectory,  // standard input is a directory: a read error
  OutputFull,      // standard output is /dev/full: a write error
};

struct MessageRow {
  const char* Name;
  std::vector<std::string> Environment;
  std::vector<std::string> Arguments;
  Streams On;
  std::string Errors;  // the exact bytes on standard error
  std::string Output;
  int ExitStatus;
};

void PrintTo(const MessageRow& row, std::ostream* out) { *out << row.Name; }

const std::string EnglishUsage = "ninerooms: unrecognized option '--bogus'\nTry 'ninerooms --help'.\n";
const std::string ChineseUsage = "ninerooms: 無法辨識的選項 '--bogus'\n請執行 'ninerooms --help' 查看說明。\n";
const std::string ChineseHint = "請執行 'ninerooms --help' 查看說明。\n";
// ChineseUsage in Big5 and in GBK, made with the iconv tool.
const std::string Big5Usage = FromHex(
    "6e 69 6e 65 72 6f 6f 6d 73 3a 20 b5 4c aa 6b bf eb c3 d1 aa ba bf ef b6 b5 20 27 2d 2d 62 6f 67 75 73 27 0a "
    "bd d0 b0 f5 a6 e6 20 27 6e 69 6e 65 72 6f 6f 6d 73 20 2d 2d 68 65 6c 70 27 20 ac 64 ac dd bb a1 a9 fa a1 43 "
    "0a ");
const std::string GbkUsage = FromHex(
    "6e 69 6e 65 72 6f 6f 6d 73 3a 20 9f 6f b7 a8 b1 e6 d7 52 b5 c4 df 78 ed 97 20 27 2d 2d 62 6f 67 75 73 27 0a "
    "d5 88 88 cc d0 d0 20 27 6e 69 6e 65 72 6f 6f 6d 73 20 2d 2d 68 65 6c 70 27 20 b2 e9 bf b4 d5 66 c3 f7 a1 a3 "
    "0a ");

class Messages : public testing::TestWithParam<MessageRow> {};

TEST_P(Messages, AreInThePlayersLanguageAndTheConsolesEncoding) {
  const MessageRow& row = GetParam();
  std::vector<std::string> command = {NINEROOMS_EXECUTABLE};
  command.insert(command.end(), row.Arguments.begin(), row.Arguments.end());
  ProgramSetup setup;
  setup.Environment = row.Environment;
  int stream = -1;
  if (row.On == Streams::InputDirectory) {
    stream = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    setup.Input = OnDescriptor(stream);
  } else if (row.On == Streams::OutputFull) {
    stream = open("/dev/full", O_WRONLY | O_CLOEXEC);
    setup.Output = OnDescriptor(stream);
  }
  StartedProgram game(command, setup);
  if (stream >= 0) {
    close(stream);
  }
  std::string output;
  const ProgramRun run =
      game.Finish([](char*, std::size_t) { return std::size_t{0}; },
                  [&output](std::string_view bytes) { output.append(bytes); }, std::chrono::seconds(60));
  EXPECT_EQ(run.Errors, row.Errors);
  EXPECT_EQ(output, row.Output);
  EXPECT_EQ(run.ExitStatus, row.ExitStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Messages,
    testing::Values(
        // Which variable chooses the language.
        MessageRow{"Unset", {}, {"--bogus"}, Streams::Pipes, EnglishUsage, "", 2},
        MessageRow{"C", {"LANG=C"}, {"--bogus"}, Streams::Pipes, EnglishUsage, "", 2},
        MessageRow{"English", {"LANG=en_US.UTF-8"}, {"--bogus"}, Streams::Pipes, EnglishUsage, "", 2},
        MessageRow{"Chinese", {"LANG=zh_TW.UTF-8"}, {"--bogus"}, Streams::Pipes, ChineseUsage, "", 2},
        MessageRow{"ChineseOfChina", {"LANG=zh_CN.UTF-8"}, {"--bogus"}, Streams::Pipes, ChineseUsage, "", 2},
        MessageRow{"LanguageListStartingWithChinese",
                   {"LANGUAGE=zh_TW:en", "LANG=en_US.UTF-8"},
                   {"--bogus"},
                   Streams::Pipes,
                   ChineseUsage,
                   "",
                   2},
        MessageRow{"LanguageBeforeLang",
                   {"LANGUAGE=en", "LANG=zh_TW.UTF-8"},
                   {"--bogus"},
                   Streams::Pipes,
                   EnglishUsage,
                   "",
                   2},
        MessageRow{"EmptyLanguageIsUnset",
                   {"LANGUAGE=", "LC_ALL=zh_TW.UTF-8", "LANG=en_US.UTF-8"},
                   {"--bogus"},
                   Streams::Pipes,
                   ChineseUsage,
                   "",
                   2},
        MessageRow{
            "LcAllBeforeLang", {"LC_ALL=C", "LANG=zh_TW.UTF-8"}, {"--bogus"}, Streams::Pipes, EnglishUsage, "", 2},
        MessageRow{"LcAllBeforeLcMessages",
                   {"LC_ALL=en_US.UTF-8", "LC_MESSAGES=zh_TW.UTF-8"},
                   {"--bogus"},
                   Streams::Pipes,
                   EnglishUsage,
                   "",
                   2},
        MessageRow{"LcMessagesBeforeLang",
                   {"LC_MESSAGES=zh_HK.UTF-8", "LANG=en_US.UTF-8"},
                   {"--bogus"},
                   Streams::Pipes,
                   ChineseUsage,
                   "",
                   2},
        MessageRow{"EnglishLcMessagesBeforeLang",
                   {"LC_MESSAGES=en_US.UTF-8", "LANG=zh_TW.UTF-8"},
                   {"--bogus"},
                   Streams::Pipes,
                   EnglishUsage,
                   "",
                   2},
        // The bytes come from the codeset, which LC_CTYPE may choose apart.
        MessageRow{"Big5", {"LANG=zh_TW.Big5"}, {"--bogus"}, Streams::Pipes, Big5Usage, "", 2},
        MessageRow{"Big5ByDefault", {"LANG=zh_TW"}, {"--bogus"}, Streams::Pipes, Big5Usage, "", 2},
        MessageRow{"Big5ByCtype",
                   {"LC_CTYPE=zh_TW.Big5", "LC_MESSAGES=zh_TW.Big5", "LANG=C"},
                   {"--bogus"},
                   Streams::Pipes,
                   Big5Usage,
                   "",
                   2},
        MessageRow{"Gbk", {"LANG=zh_CN.GBK"}, {"--bogus"}, Streams::Pipes, GbkUsage, "", 2},
        MessageRow{
            "EnglishInBig5", {"LANGUAGE=en", "LANG=zh_TW.Big5"}, {"--bogus"}, Streams::Pipes, EnglishUsage, "", 2},
        // Every usage error; the hint follows each.
        MessageRow{"TakesNoArgument",
                   {"LANG=zh_TW.UTF-8"},
                   {"--help=yes"},
                   Streams::Pipes,
                   "ninerooms: 選項 '--help' 不接受引數\n" + ChineseHint,
                   "",
                   2},
        MessageRow{"NeedsAnArgument",
                   {"LANG=zh_TW.UTF-8"},
                   {"--seed"},
                   Streams::Pipes,
                   "ninerooms: 選項 '--seed' 需要一個引數\n" + ChineseHint,
                   "",
                   2},
        MessageRow{"InvalidSeedInBig5",
                   {"LANG=zh_TW.Big5"},
                   {"--seed", "x"},
                   Streams::Pipes,
                   // ninerooms: 無效的亂數種子 'x'（須是 0 到 4294967295 的十進位整數）, then the hint.
                   FromHex("6e 69 6e 65 72 6f 6f 6d 73 3a 20 b5 4c ae c4 aa ba b6 c3 bc c6 ba d8 a4 6c 20 27 78 27 "
                           "a1 5d b6 b7 ac 4f 20 30 20 a8 ec 20 34 32 39 34 39 36 37 32 39 35 20 aa ba a4 51 b6 69 "
                           "a6 ec be e3 bc c6 a1 5e 0a ") +
                       Big5Usage.substr(Big5Usage.find('\n') + 1),
                   "",
                   2},
        MessageRow{"ExtraOperand",
                   {"LANG=zh_TW.UTF-8"},
                   {"play"},
                   Streams::Pipes,
                   "ninerooms: 多餘的運算元 'play'\n" + ChineseHint,
                   "",
                   2},
        // The usage follows the same choice of language.
        MessageRow{"HelpInEnglish", {"LANG=C.UTF-8"}, {"--help"}, Streams::Pipes, "", EnglishHelpText(), 0},
        MessageRow{"HelpInChinese", {"LANGUAGE=zh_TW", "LANG=C.UTF-8"}, {"--help"}, Streams::Pipes, "", HelpText(), 0},
        MessageRow{"HelpInEnglishInBig5",
                   {"LANGUAGE=en", "LANG=zh_TW.Big5"},
                   {"--help"},
                   Streams::Pipes,
                   "",
                   EnglishHelpText(),
                   0},
        // A read error and a write error, with their reasons.
        MessageRow{"ReadErrorInBig5",
                   {"LANG=zh_TW.Big5"},
                   {},
                   Streams::InputDirectory,
                   // ninerooms: 無法讀取標準輸入：這是一個目錄
                   FromHex("6e 69 6e 65 72 6f 6f 6d 73 3a 20 b5 4c aa 6b c5 aa a8 fa bc d0 b7 c7 bf e9 a4 4a a1 47 "
                           "b3 6f ac 4f a4 40 ad d3 a5 d8 bf fd 0a "),
                   Big5Screen,
                   1},
        MessageRow{"ReadErrorInEnglish",
                   {"LANG=C.UTF-8"},
                   {},
                   Streams::InputDirectory,
                   "ninerooms: cannot read standard input: Is a directory\n",
                   FirstScreen,
                   1},
        MessageRow{"WriteError",
                   {"LANG=zh_TW.UTF-8"},
                   {},
                   Streams::OutputFull,
                   "ninerooms: 無法寫入標準輸出：裝置上已沒有空間\n",
                   "",
                   1},
        MessageRow{"WriteErrorInEnglish",
                   {"LANG=en_US.UTF-8"},
                   {},
                   Streams::OutputFull,
                   "ninerooms: cannot write standard output: No space left on device\n",
                   "",
                   1},
        // A note on the codeset, in UTF-8 as it says.
        MessageRow{"NoteInChinese",
                   {"LANGUAGE=zh_TW", "LANG=en_US.ISO-8859-1"},
                   {},
                   Streams::Pipes,
                   ChineseNoFormLine("ISO-8859-1"),
                   FirstScreen,
                   0}),
    [](const testing::TestParamInfo<MessageRow>& param) { return std::string(param.param.Name); });

}  // namespace
