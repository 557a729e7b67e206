// Kept apart from the console: <term.h> defines a macro for every
// capability name (lines, columns, tab, bell, ...).
#include "Terminfo.h"

#include <term.h>

namespace {

// A delay such as "$<50>" is for terminals of another age; the bytes
// around it are the sequence.
std::string WithoutPadding(const char* sequence) {
  std::string bytes;
  for (const char* c = sequence; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      const char* end = c + 2;
      while (*end != '\0' && *end != '>') {
        ++end;
      }
      if (*end == '>') {
        c = end;
        continue;
      }
    }
    bytes.push_back(*c);
  }
  return bytes;
}

std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  // (char*)-1 says the name is not a string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    return {};
  }
  return WithoutPadding(value);
}

}  // namespace

TerminalStrings LookUpTerminal(int fd) {
  TerminalStrings strings;
  int error = 0;
  // With an error pointer setupterm reports instead of printing and exiting.
  if (setupterm(nullptr, fd, &error) != 0) {
    return strings;
  }
  strings.Clear = Capability("clear");
  strings.EnterAlternate = Capability("smcup");
  strings.LeaveAlternate = Capability("rmcup");
  del_curterm(cur_term);
  return strings;
}
