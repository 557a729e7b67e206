// Stands in for the command interpreter (named by COMSPEC) and writes, in
// text mode, the mark an expected transcript has where the game pauses or
// clears, so the game's output can be compared with the file as it is.
// It also tells what a pause would have read: its standard input must be
// empty, not the pipe the game reads its script from.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Pause() {
  if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE) {
    (void)std::fputs("[pause on the game's input pipe]\n", stdout);
    return;
  }
  char key = 0;
  (void)std::fputs(_read(0, &key, 1) == 0 ? "[pause]\n" : "[pause took a byte]\n", stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && _stricmp(argv[1], "/c") == 0 && std::strcmp(argv[2], "pause") == 0) {
    Pause();
  } else if (argc == 3 && _stricmp(argv[1], "/c") == 0 && std::strcmp(argv[2], "cls") == 0) {
    (void)std::fputs("[clear]\n", stdout);
  } else {
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
      arguments += std::string(" ") + argv[i];
    }
    std::printf("[interpreter asked for:%s]\n", arguments.c_str());
  }
  return 0;
}
