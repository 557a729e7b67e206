// The program: the game on the process's own console.
#include "../console/Console.h"
#include "MainLoop.h"

int main() { return RunOnConsole(SystemConsole(), PlayGame); }
