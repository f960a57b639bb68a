// The handlers of the commands: each checks its arguments and the file, does its work and
// gives the exit status, having written any failure as one line on standard error.
#pragma once

#include "cli/arguments.h"

namespace kova::cli {

int runGet(const Arguments& a);   // cli/reading.cpp
int runNames(const Arguments& a); // cli/reading.cpp
int runSet(const Arguments& a);   // cli/writing.cpp
int runDel(const Arguments& a);   // cli/writing.cpp
int runMerge(const Arguments& a); // cli/merging.cpp

} // namespace kova::cli
