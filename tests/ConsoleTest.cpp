// The console operations on memory buffers: what bytes go out, how lines
// and answers are read, and what ends the run.
#include <gtest/gtest.h>

#include "console/ConsoleBackend.h"
#include "console/TextCodeset.h"
#include "support/ExpectedText.h"
#include "support/MemoryConsole.h"
#include "support/PrintedName.h"

namespace {

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!hex.empty()) {
      hex += ' ';
    }
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// 功 and 擺 end in 0x5C, the backslash: nothing may escape or drop it.
TEST(ConsoleOutput, Big5LinesKeepTheirBackslashBytes) {
  const std::string written = OnMemoryConsole(
      "",
      [] {
        WriteLine("你成功地逃跑了！");
        WriteLine("擺渡人拉拉：抱抱！");
      },
      TextEncoding::Big5);
  EXPECT_EQ(Hex(written),
            "a7 41 a6 a8 a5 5c a6 61 b0 6b b6 5d a4 46 a1 49 0a "
            "c2 5c b4 e7 a4 48 a9 d4 a9 d4 a1 47 a9 ea a9 ea a1 49 0a");
}

TEST(ConsoleOutput, NumbersAreWrittenInPlainDecimal) {
  const std::string written = OnMemoryConsole("", [] {
    WriteLine(std::int64_t{0}, " ", std::int64_t{-9223372036854775807 - 1}, " ", std::int64_t{9223372036854775807});
    WriteLine(std::int16_t{-32768}, " ", std::int32_t{2147483647}, "枚");
  });
  EXPECT_EQ(written, "0 -9223372036854775808 9223372036854775807\n-32768 2147483647枚\n");
}

struct ReadCase {
  const char* Name;
  std::string Input;
  std::vector<std::string> Lines;  // what ReadLine returns, in order, before the input ends
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.Name; }

// Reads lines until the input ends, which unwinds out of the loop.
std::vector<std::string> EveryLineOf(std::string_view input) {
  std::vector<std::string> lines;
  OnMemoryConsole(input, [&lines] {
    for (;;) {
      lines.push_back(ReadLine());
    }
  });
  return lines;
}

class ConsoleReadLine : public testing::TestWithParam<ReadCase> {};

TEST_P(ConsoleReadLine, ReturnsEachLineWithoutItsLineEnd) {
  EXPECT_EQ(EveryLineOf(GetParam().Input), GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConsoleReadLine,
                         testing::Values(ReadCase{"Lf", "e\nget coins\n", {"e", "get coins"}},
                                         ReadCase{"CrLf", "e\r\nget coins\r\n", {"e", "get coins"}},
                                         ReadCase{"LoneCrStays", "e\rw\n\r\r\n", {"e\rw", "\r"}},
                                         ReadCase{"LastLineWithoutLf", "e\nquit", {"e", "quit"}},
                                         ReadCase{"LastCrWithoutLfStays", "e\r", {"e\r"}},
                                         ReadCase{"EmptyLines", "\n\r\n\n", {"", "", ""}},
                                         ReadCase{"NulAndHighBytesStay",
                                                  std::string("g\0x\n\xff\xa5\x5c\n", 8),
                                                  {std::string("g\0x", 3), "\xff\xa5\x5c"}},
                                         ReadCase{"NothingAtAll", "", {}}),
                         PrintedName<ReadCase>);

// A UTF-8 byte order mark opens a file saved by Notepad: dropped there, and
// only there.
const std::string Utf8Mark = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(ByteOrderMarks, ConsoleReadLine,
                         testing::Values(ReadCase{"Utf8MarkDropped", Utf8Mark + "e\r\nn\n", {"e", "n"}},
                                         ReadCase{"Utf8MarkAlone", Utf8Mark, {}},
                                         ReadCase{"Utf8MarkThenEmptyLine", Utf8Mark + "\ne\n", {"", "e"}},
                                         ReadCase{
                                             "Utf8MarkOnlyAtTheStart", "e\n" + Utf8Mark + "n\n", {"e", Utf8Mark + "n"}},
                                         ReadCase{"Utf8MarkOnlyOnce", Utf8Mark + Utf8Mark + "n\n", {Utf8Mark + "n"}},
                                         ReadCase{"HalfAMarkIsALine", "\xEF\xBB\ne\n", {"\xEF\xBB", "e"}},
                                         ReadCase{"HalfAMarkAtTheEnd", "\xEF\xBB", {"\xEF\xBB"}}));

// The mark may come a byte per read from a pipe; a terminal sends none, so
// there the bytes are the player's and stay in the line.
TEST(ConsoleReadLine, DropsAUtf8MarkHandedOverAByteAtATimeButNotFromATerminal) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    std::string output;
    // The binding keeps a view of its input.
    const std::string input = Utf8Mark + "e\nn\n";
    ConsoleBinding binding = MemoryBinding(input, output, TextEncoding::Utf8, 1);
    binding.InputIsTerminal = terminal;
    std::vector<std::string> lines;
    RunOnConsole(binding, [&lines] {
      for (;;) {
        lines.push_back(ReadLine());
      }
    });
    const std::vector<std::string> expected = {terminal ? Utf8Mark + "e" : "e", "n"};
    EXPECT_EQ(lines, expected);
  }
}

// A script saved as UTF-16, little or big endian, ends the run with status 1
// at its first read, before any of it is played: what was written before
// stays, and nothing after.
TEST(ConsoleReadLine, RefusesAUtf16ScriptAtTheFirstRead) {
  const std::string littleEndian("\xFF\xFEq\0\n\0", 6);
  const std::string bigEndian("\xFE\xFF\0q\0\n", 6);
  for (const std::string& input : {littleEndian, bigEndian, littleEndian.substr(0, 2)}) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
      SCOPED_TRACE(Hex(input) + " in reads of " + std::to_string(chunk));
      std::string output;
      bool played = false;
      const int status = RunOnConsole(MemoryBinding(input, output, TextEncoding::Utf8, chunk), [&played] {
        WriteLine("這裡是中間的房間。");
        (void)ReadLine();
        played = true;
      });
      EXPECT_EQ(status, 1);
      EXPECT_FALSE(played);
      EXPECT_EQ(output, "這裡是中間的房間。\n");
    }
  }
}

// A line longer than any command is cut to a bounded size; blank runs are
// shortened. Neither may change what a command means.
TEST(ConsoleReadLine, KeepsLongLinesBoundedWithTheirMeaning) {
  const std::string longWord(std::size_t{10} * 1024 * 1024, 'a');
  const std::string blanks(std::size_t{10} * 1024 * 1024, ' ');
  const std::vector<std::string> Lines = EveryLineOf(longWord + "\nget " + blanks + "coins" + blanks + "\nn\n");
  ASSERT_EQ(Lines.size(), 3U);
  EXPECT_LE(Lines[0].size(), 64U * 1024U);
  EXPECT_EQ(Lines[0].find_first_not_of('a'), std::string::npos);
  EXPECT_LE(Lines[1].size(), 64U * 1024U);
  EXPECT_EQ(Lines[1].substr(0, 4), "get ");
  EXPECT_EQ(Lines[1].substr(Lines[1].find_first_not_of(' ', 4), 5), "coins");
  EXPECT_EQ(Lines[2], "n");
}

TEST(ConsoleAnswer, SkipsWhiteSpaceTakesOneByteAndDiscardsTheRestOfItsLine) {
  std::string Answers;
  const std::string output = OnMemoryConsole(" \t\r\n\v\f x\n  yes sir\r\nnext line\nsame\n\n  n", [&Answers] {
    Answers += ReadAnswerChar();
    Answers += ReadAnswerChar();
    DiscardPendingInput();
    Answers += '|' + ReadLine();
    // Nothing is pending after a whole line: this must not eat the next one.
    DiscardPendingInput();
    Answers += '|' + ReadLine();
    Answers += ReadAnswerChar();
  });
  EXPECT_EQ(Answers, "xy|next line|samen");
  EXPECT_EQ(output, "");
}

void WriteForever() {
  for (;;) {
    WriteLine("丁丁擋住了你的路！");
  }
}

TEST(ConsoleEnd, EndsWithStatusOneWhenTheOutputIsGone) {
  ConsoleBinding binding;
  int writes = 0;
  binding.ReadInput = [](char*, std::size_t) -> std::size_t { return 0; };
  binding.WriteOutput = [&writes](std::string_view) { return ++writes < 3; };
  binding.Pause = [] {};
  binding.Clear = [] {};
  EXPECT_EQ(RunOnConsole(binding, WriteForever), 1);
  EXPECT_EQ(writes, 3);
}

// A terminal gives a read of 0 once per Ctrl-D and then waits again: after
// "ge" and Ctrl-D the half line is answered, and the end found then is
// final, whatever would come after it.
TEST(ConsoleEnd, AnEndOfInputIsFoundByEveryLaterRead) {
  std::vector<std::string_view> reads = {"ge", "", "quit\ny\n"};
  std::string output;
  const ConsoleBinding binding = PipeLikeBinding(
      [&reads](char* buffer, std::size_t size) {
        if (reads.empty()) {
          ADD_FAILURE() << "read again after the end of input";
          return std::size_t{0};
        }
        const std::string_view next = reads.front().substr(0, size);
        reads.erase(reads.begin());
        next.copy(buffer, next.size());
        return next.size();
      },
      [&output](std::string_view bytes) {
        output.append(bytes);
        return true;
      });
  EXPECT_EQ(PlayFreshGame(binding, 1), 0);
  EXPECT_EQ(output, FirstScreen + "錯誤的輸入！\n" + CommandPrompt);
  EXPECT_EQ(reads.size(), 1U);
}

// A run that ends while the ferry's answer is read (a read error) leaves no
// trace in the next run: its first command line is no answer.
TEST(ConsoleEnd, ARunEndedInTheAnswerLeavesTheNextRunReadingLines) {
  ConsoleBinding ended;
  ended.ReadInput = [](char*, std::size_t) -> std::size_t { EndOnStreamError("read standard input", EIO); };
  ended.WriteOutput = [](std::string_view) { return true; };
  ended.Pause = [] {};
  ended.Clear = [] {};
  EXPECT_EQ(RunOnConsole(ended, [] { (void)ReadAnswerChar(); }), 1);
  ConsoleBinding next = ended;
  std::vector<bool> answers;
  next.ReadInput = [&answers](char* buffer, std::size_t) {
    answers.push_back(ReadingTheAnswer());
    buffer[0] = '\n';
    return std::size_t{1};
  };
  EXPECT_EQ(RunOnConsole(next, [] { (void)ReadLine(); }), 0);
  EXPECT_EQ(answers, std::vector<bool>{false});
}

struct LocaleCase {
  const char* LcAll;
  const char* LcCtype;
  const char* Lang;
  TextEncoding Expected;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
  auto show = [out](const char* v) { *out << (v != nullptr ? v : "(unset)") << ' '; };
  show(c.LcAll);
  show(c.LcCtype);
  show(c.Lang);
}

class ConsoleLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(ConsoleLocale, NamesTheCodesetOfTheDecidingVariable) {
  const LocaleCase& c = GetParam();
  EXPECT_EQ(EncodingForLocale(c.LcAll, c.LcCtype, c.Lang).Name, c.Expected.Name);
}

const TextEncoding Big5 = TextEncoding::Big5;
const TextEncoding Utf8 = TextEncoding::Utf8;

INSTANTIATE_TEST_SUITE_P(
    Variables, ConsoleLocale,
    testing::Values(
        LocaleCase{nullptr, nullptr, nullptr, Utf8}, LocaleCase{nullptr, nullptr, "zh_TW.Big5", Big5},
        LocaleCase{nullptr, nullptr, "zh_TW.UTF-8", Utf8}, LocaleCase{nullptr, nullptr, "zh_TW.utf8", Utf8},
        LocaleCase{nullptr, nullptr, "C", Utf8}, LocaleCase{nullptr, nullptr, "POSIX", Utf8},
        LocaleCase{nullptr, nullptr, "zh_HK.BIG5-HKSCS", Big5}, LocaleCase{nullptr, nullptr, "zh_TW.big5hkscs", Big5},
        LocaleCase{nullptr, nullptr, "zh_TW.CP950", Big5}, LocaleCase{nullptr, nullptr, "zh_TW.cp_950@euro", Big5},
        // Without a codeset, glibc's default for the language and territory.
        LocaleCase{nullptr, nullptr, "zh_TW", Big5}, LocaleCase{nullptr, nullptr, "zh_HK", Big5},
        LocaleCase{nullptr, nullptr, "zh_TW@radical", Big5}, LocaleCase{nullptr, nullptr, "zh_CN", {"GB2312"}},
        LocaleCase{nullptr, nullptr, "zh_SG", {"GB2312"}}, LocaleCase{nullptr, nullptr, "en_US", Utf8},
        LocaleCase{nullptr, nullptr, "zh", Utf8}, LocaleCase{nullptr, nullptr, "big5", Utf8},
        // Any other codeset is named as it is written, without its modifier.
        LocaleCase{nullptr, nullptr, "zh_CN.gbk", {"gbk"}},
        LocaleCase{nullptr, nullptr, "zh_CN.GB18030@pinyin", {"GB18030"}},
        LocaleCase{nullptr, nullptr, "zh_TW.big5x", {"big5x"}}, LocaleCase{"", "", "zh_TW.Big5", Big5},
        LocaleCase{"C.UTF-8", nullptr, "zh_TW.Big5", Utf8}, LocaleCase{nullptr, "zh_TW.BIG5", "C.UTF-8", Big5},
        LocaleCase{"zh_TW.Big5", "C.UTF-8", "C.UTF-8", Big5}),
    PrintedName<LocaleCase>);

// Each game text converted once, at the start: the converter's failures
// are known before a game begins, and the texts agree with one-by-one
// conversion.
TEST(ConsoleGameTexts, AreConvertedAllAtOnceAndAlikeOneByOne) {
  const EncodedTexts& big5 = GameTextsIn(TextEncoding::Big5);
  ASSERT_EQ(big5.Outcome, ConversionOutcome::Done);
  ASSERT_EQ(big5.Bytes.size(), GameTexts().size());
  for (const std::string_view text : GameTexts()) {
    EXPECT_EQ(big5.Bytes.at(text), ConvertFromUtf8(text, TextEncoding::Big5)) << text;
  }
  const EncodedTexts& western = GameTextsIn({"CP1252"});
  EXPECT_EQ(western.Outcome, ConversionOutcome::NoForm);
  EXPECT_TRUE(western.Bytes.empty());
}

// A binding whose encoding cannot write the texts ends the run before it
// writes anything.
TEST(ConsoleGameTexts, ARunInAnEncodingWithoutThemWritesNothing) {
  ConsoleBinding binding;
  std::string written;
  binding.ReadInput = [](char*, std::size_t) -> std::size_t { return 0; };
  binding.WriteOutput = [&written](std::string_view bytes) {
    written.append(bytes);
    return true;
  };
  binding.Pause = [] {};
  binding.Clear = [] {};
  binding.Encoding = {"CP1252"};
  bool ran = false;
  EXPECT_EQ(RunOnConsole(binding, [&ran] { ran = true; }), 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(written, "");
}

}  // namespace
