// What the game's output is expected to hold, shared by the tests that run
// the executable.
#pragma once

#include <string>

// The centre room with no coins, and the first prompt.
extern const std::string FirstScreen;

// The same text with every LF written as CR LF.
std::string WithCrLf(const std::string& text);

// A UTF-8 text in Big5, converted line by line by the console's converter;
// a line without a Big5 form fails the test.
std::string InBig5(const std::string& utf8);
