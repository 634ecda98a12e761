// Checks that keep an output from destroying its own inputs.
#pragma once

#include <string>
#include <vector>

// Throws UsageError when the existing file output is one of inputs, or lies inside a folder
// among them (compared by device and inode, so other spellings of a path are caught too). An
// output that does not exist yet cannot be either; the writer passes over its own new files.
void RefuseOutputAmongInputs(const std::string& output, const std::vector<std::string>& inputs);
