// What the game's start is measured against: the smallest C++ program that
// writes a line, built with the same flags.
#include <iostream>

int main() { std::cout << "Hello, world!" << std::endl; }
