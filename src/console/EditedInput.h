// The input of a game played at a terminal, between the terminal's reads
// and the pure line editor (LineEditor.cpp): the edited line handed to the
// console as it reads, the one key of a pause, and the keys typed ahead of
// either.
#pragma once

#include <cstddef>
#include <string_view>

#include "Console.h"
#include "Terminfo.h"

// Once, at start: lines are edited when `edit` (input and output both
// terminals), with the terminal's own strings; keys are read in `encoding`.
void SetUpEditedInput(bool edit, const TextEncoding& encoding, const TerminalStrings& strings);

// Fills up to `size` bytes from the next line: edited at the terminal, or
// as it comes, after the keys typed ahead of it; 0 at end of input.
std::size_t ReadInputLine(char* buffer, std::size_t size);

// The pause: exactly one key, from what was typed ahead or from the
// terminal, in key mode; the keys typed after it are kept for the next
// read. True for a key, false at end of input.
bool TakeOneKey();
