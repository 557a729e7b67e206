// Which encoding a locale name asks for. Pure string work, so the locale
// need not be installed.
#include <cctype>
#include <string>

#include "ConsoleBackend.h"

TextEncoding EncodingForLocale(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* deciding = nullptr;
  for (const char* candidate : {lcAll, lcCtype, lang}) {
    if (candidate != nullptr && *candidate != '\0') {
      deciding = candidate;
      break;
    }
  }
  if (deciding == nullptr) {
    return TextEncoding::Utf8;
  }
  const std::string name(deciding);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) {
    return TextEncoding::Utf8;
  }
  const std::size_t at = name.find('@', dot);
  std::string codeset;
  for (const char c : name.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1)) {
    if (c != '-' && c != '_') {
      codeset.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  const bool big5 = codeset == "big5" || codeset == "big5hkscs" || codeset == "cp950";
  return big5 ? TextEncoding::Big5 : TextEncoding::Utf8;
}
