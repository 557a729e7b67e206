// The usage, in the player's language, as the diagnostics are.
#pragma once

#include "../console/Diagnostics.h"

void ShowHelp(Language language);
