// Every diagnostic of the program in both languages, and how a line of
// them is put together and written.
#include "Diagnostics.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "TextCodeset.h"

namespace {

// A line is Text[0], the first detail, Text[1], the second detail,
// Text[2]; then the reason, when the line has one. These texts are kept out
// of the game's texts, which every start converts: a diagnostic is rare,
// and its texts are converted only when one is written.
struct MessageForms {
  Message Id;
  bool Prefixed;  // starts with "ninerooms: "
  bool HasReason;
  std::array<std::string_view, 3> English;
  std::array<std::string_view, 3> Chinese;
};

constexpr std::array<MessageForms, 21> Messages = {{
    {Message::UnrecognizedOption, true, false, {"unrecognized option "}, {"無法辨識的選項 "}},
    {Message::OptionTakesNoArgument,
     true,
     false,
     {"option '", "' doesn't allow an argument"},
     {"選項 '", "' 不接受引數"}},
    {Message::OptionNeedsArgument, true, false, {"option '", "' requires an argument"}, {"選項 '", "' 需要一個引數"}},
    {Message::InvalidSeed,
     true,
     false,
     {"invalid seed ", " (a decimal from 0 to 4294967295)"},
     {"無效的亂數種子 ", "（須是 0 到 4294967295 的十進位整數）"}},
    {Message::ExtraOperand, true, false, {"extra operand "}, {"多餘的運算元 "}},
    {Message::TryHelp, false, false, {"Try 'ninerooms --help'."}, {"請執行 'ninerooms --help' 查看說明。"}},
    {Message::CannotRead, true, true, {"cannot read standard input"}, {"無法讀取標準輸入"}},
    {Message::CannotWrite, true, true, {"cannot write standard output"}, {"無法寫入標準輸出"}},
    {Message::InputIsUtf16,
     true,
     false,
     {"the input is in UTF-16: save the script as UTF-8"},
     {"輸入是 UTF-16 編碼：請把指令稿另存成 UTF-8"}},
    {Message::CannotWriteEncoding, true, false, {"cannot write ", ": "}, {"無法以 ", " 編碼寫出："}},
    {Message::NoConverterWritingUtf8,
     true,
     false,
     {"no converter to the locale's codeset ", " could be opened; writing UTF-8"},
     {"無法開啟轉換到語系字元集 ", " 的轉換器，改以 UTF-8 輸出"}},
    {Message::CodesetLacksTextsWritingUtf8,
     true,
     false,
     {"the locale's codeset ", " cannot show every text of the game; writing UTF-8"},
     {"語系的字元集 ", " 無法顯示遊戲的每一段文字，改以 UTF-8 輸出"}},
    {Message::CodesetChangesAsciiWritingUtf8,
     true,
     false,
     {"the locale's codeset ", " does not keep ASCII as it is; writing UTF-8"},
     {"語系的字元集 ", " 不能原樣保留 ASCII，改以 UTF-8 輸出"}},
    {Message::SaveUnreadable, true, true, {"cannot read the save file "}, {"無法讀取存檔 "}},
    {Message::SaveUnwritable, true, true, {"cannot write the save file "}, {"無法寫入存檔 "}},
    {Message::NotASave, true, false, {"", " is not a save file of ninerooms"}, {"", " 不是 ninerooms 的存檔"}},
    {Message::SaveOfOtherVersion,
     true,
     false,
     {"", " is a save of format version ", "; this ninerooms reads version 1"},
     {"", " 是第 ", " 版格式的存檔，這個 ninerooms 只能讀第 1 版"}},
    {Message::SaveBadEntry,
     true,
     false,
     {"the save file ", ": line ", " is not an entry of a save"},
     {"存檔 ", " 的第 ", " 行不是存檔的項目"}},
    {Message::SaveDoesNotFit,
     true,
     false,
     {"the save file ", " does not fit the game at line "},
     {"存檔 ", " 與遊戲對不上，在第 ", " 行"}},
    {Message::SeedWithUnfinishedSave,
     true,
     false,
     {"--seed cannot choose the game: ", " holds a game that has not ended"},
     {"不能以 --seed 指定這一局：", " 裡有一局還沒結束的遊戲"}},
    {Message::TranscriptUnwritable, true, true, {"cannot write the transcript "}, {"無法寫入文字紀錄 "}},
}};

// What comes between a line and its reason.
constexpr std::array<std::string_view, 2> ReasonSeparator = {": ", "："};

struct ErrorForm {
  int Error;
  std::string_view Chinese;  // in English the C library's own text
};

// The errors a stream of the game meets; any other is told in the C
// library's words.
constexpr std::array<ErrorForm, 12> Errors = {{
    {EPIPE, "管線的另一端已經關閉"},
    {ENOSPC, "裝置上已沒有空間"},
    {EIO, "輸入／輸出錯誤"},
    {EBADF, "無效的檔案描述子"},
    {EISDIR, "這是一個目錄"},
    {EFBIG, "檔案太大"},
    {EINVAL, "無效的引數"},
    {ENXIO, "沒有這個裝置或位址"},
    {EACCES, "權限不足"},
    {EROFS, "唯讀的檔案系統"},
    {ENOENT, "沒有這個檔案或目錄"},
    {ENOTDIR, "路徑中有不是目錄的部分"},
}};

const MessageForms& FormsOf(Message id) {
  for (const MessageForms& forms : Messages) {
    if (forms.Id == id) {
      return forms;
    }
  }
  return Messages.front();
}

// Appends the bytes of `text`, one of the texts above, in the encoding;
// false when it has no form there.
bool AppendText(std::string& line, std::string_view text, const TextEncoding& encoding) {
  if (encoding == TextEncoding::Utf8 || text.empty()) {
    line.append(text);
    return true;
  }
  const std::optional<std::string> converted = ConvertFromUtf8(text, encoding);
  if (converted) {
    line.append(*converted);
  }
  return converted.has_value();
}

// The line in one language; nothing when a text of it has no form in the
// encoding.
std::optional<std::string> LineIn(const Diagnostic& diagnostic, bool chinese, const TextEncoding& encoding) {
  const MessageForms& forms = FormsOf(diagnostic.Id);
  const std::array<std::string_view, 3>& texts = chinese ? forms.Chinese : forms.English;
  std::string line = forms.Prefixed ? "ninerooms: " : "";
  bool converted = true;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    converted = AppendText(line, texts.at(i), encoding) && converted;
    if (i < diagnostic.Details.size()) {
      line.append(diagnostic.Details[i]);
    }
  }
  if (forms.HasReason && diagnostic.Error != 0) {
    converted = AppendText(line, ReasonSeparator.at(chinese ? 1 : 0), encoding) && converted;
    const ErrorForm* form = nullptr;
    for (const ErrorForm& known : Errors) {
      if (known.Error == diagnostic.Error) {
        form = &known;
      }
    }
    if (chinese && form != nullptr) {
      converted = AppendText(line, form->Chinese, encoding) && converted;
    } else {
      line.append(std::strerror(diagnostic.Error));
    }
  }
  if (!converted) {
    return std::nullopt;
  }
  return line + "\n";
}

}  // namespace

Language LanguageForLocale(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* candidate : {language, lcAll, lcMessages, lang}) {
    if (candidate != nullptr && *candidate != '\0') {
      return std::string_view(candidate).starts_with("zh") ? Language::Chinese : Language::English;
    }
  }
  return Language::English;
}

std::string RenderedDiagnostic(const Diagnostic& diagnostic, Language language, const TextEncoding& encoding) {
  // English is ASCII, which every usable encoding keeps as it is.
  if (language == Language::Chinese) {
    if (std::optional<std::string> line = LineIn(diagnostic, true, encoding)) {
      return *line;
    }
  }
  return *LineIn(diagnostic, false, TextEncoding::Utf8);
}

#if !defined(_WIN32)
// On POSIX, and in a web page, standard error is read as standard output
// is: in the encoding the locale asks for.
void WriteDiagnostic(const Diagnostic& diagnostic) {
  std::optional<Diagnostic> note;
  const TextEncoding encoding =
      UsableEncoding(EncodingForLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")), note);
  const std::string line = RenderedDiagnostic(diagnostic, PlayerLanguage(), encoding);
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}
#endif
