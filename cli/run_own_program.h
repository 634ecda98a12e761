// Runs this orx program again as a child with the arguments given, with its standard input and
// output on the null device (its error output stays), and waits for it.
#pragma once

#include <string>
#include <vector>

// The child's exit status; -1 when this program's file is not found or the child cannot start
// or does not end normally.
int RunOwnProgramQuietly(const std::vector<std::string>& args);
