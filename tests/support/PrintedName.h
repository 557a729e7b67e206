// A value-parameterised test named after its case as the case's PrintTo
// prints it: the same name at every build, short, and one that `ctest -R`
// and `--gtest_filter` can take.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/TranscriptFiles.h"

template <typename Case>
std::string PrintedName(const testing::TestParamInfo<Case>& info) {
  return AsTestName(testing::PrintToString(info.param));
}
