// Kept apart from the console: <term.h> defines a macro for every
// capability name (lines, columns, tab, bell, ...).
//
// ncurses' libtinfo is opened only when the output is a terminal. Linked,
// it would be loaded and relocated at every start, and a run into a pipe
// or a file never uses it.
#include "Terminfo.h"

#include <dlfcn.h>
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

// The library's functions, with the header's own types.
struct Tinfo {
  decltype(&setupterm) SetUp = nullptr;
  decltype(&tigetstr) GetString = nullptr;
  decltype(&set_curterm) SetCurrent = nullptr;
  decltype(&del_curterm) Delete = nullptr;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::string Capability(const Tinfo& tinfo, const char* name) {
  const char* value = tinfo.GetString(name);
  // (char*)-1 says the name is not a string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    return {};
  }
  return WithoutPadding(value);
}

}  // namespace

TerminalStrings LookUpTerminal(int fd) {
  TerminalStrings strings;
  // Where the terminfo functions are: libtinfo, or the whole of ncurses
  // where it is built as one library.
  void* library = nullptr;
  for (const char* name : {"libtinfo.so.6", "libncursesw.so.6", "libncurses.so.6", "libtinfo.so"}) {
    library = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (library != nullptr) {
      break;
    }
  }
  if (library == nullptr) {
    return strings;
  }
  Tinfo tinfo;
  int error = 0;
  // With an error pointer setupterm reports instead of printing and exiting.
  if (Find(library, "setupterm", tinfo.SetUp) && Find(library, "tigetstr", tinfo.GetString) &&
      Find(library, "set_curterm", tinfo.SetCurrent) && Find(library, "del_curterm", tinfo.Delete) &&
      tinfo.SetUp(nullptr, fd, &error) == 0) {
    strings.Clear = Capability(tinfo, "clear");
    strings.EnterAlternate = Capability(tinfo, "smcup");
    strings.LeaveAlternate = Capability(tinfo, "rmcup");
    strings.Up = Capability(tinfo, "cuu1");
    strings.ClearToEnd = Capability(tinfo, "ed");
    tinfo.Delete(tinfo.SetCurrent(nullptr));
  }
  // The library stays loaded for the rest of the run: setupterm keeps
  // blocks of its own that del_curterm does not free (the list of terminfo
  // directories it searched, among others), reachable only from the
  // library's own data. Unloaded, they would be lost, and LeakSanitizer
  // reported them at every normal end at a terminal.
  return strings;
}
