// The converter on POSIX systems: iconv, from UTF-8 to the console's
// codeset, one text at a time.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "TextCodeset.h"

namespace {

// One text through an open converter; nothing when it has no exact form.
// The converter is left in its initial state, ready for the next text.
std::optional<std::string> ConvertWith(iconv_t converter, std::string_view text) {
  // iconv only reads its input, whatever its type says.
  char* in = const_cast<char*>(text.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  std::size_t inLeft = text.size();
  // Room for the texts of the game in any Chinese encoding; grown if short.
  std::string output(text.size() * 2 + 16, '\0');
  std::size_t done = 0;
  for (;;) {
    char* out = output.data() + done;
    std::size_t outLeft = output.size() - done;
    // Once the input is used up, one more call ends any shift.
    const bool last = inLeft == 0;
    const std::size_t result =
        last ? iconv(converter, nullptr, nullptr, &out, &outLeft) : iconv(converter, &in, &inLeft, &out, &outLeft);
    done = output.size() - outLeft;
    if (result == static_cast<std::size_t>(-1)) {
      if (errno != E2BIG) {
        return std::nullopt;
      }
      output.resize(output.size() * 2);
    } else if (result != 0) {
      // A positive count: characters written as something they are not.
      return std::nullopt;
    } else if (last) {
      output.resize(done);
      return output;
    }
  }
}

}  // namespace

TextConverter OpenConverter(const TextEncoding& encoding, Conversion& failure) {
  iconv_t converter = iconv_open(encoding.Name.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv's own error value
    // glibc says EINVAL both for a name it does not know and for a
    // converter whose module is missing or could not be loaded.
    const bool unknown = errno == EINVAL;
    failure.Outcome = unknown ? ConversionOutcome::UnknownEncoding : ConversionOutcome::ConverterFailed;
    failure.Reason = unknown ? "no converter to it could be opened" : std::strerror(errno);
    return {};
  }
  // Closed when the last copy of the converter goes.
  const std::shared_ptr<void> open(converter, iconv_close);
  return [open](std::string_view text) { return ConvertWith(open.get(), text); };
}
