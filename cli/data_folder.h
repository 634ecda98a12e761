// Where orx finds the files it ships with: both stubs and the language files lie in one data
// folder, lib/orvex/ beside the folder of the orx program (installed: /usr/bin/orx and
// /usr/lib/orvex/). The build tree has the same layout (cli/orx and lib/orvex/, whose entries
// link to the stubs as they are built), so orx carries no path of the machine it was built on
// and works wherever the folders are copied to together.
#pragma once

#include <filesystem>
#include <string>

// The data folder: the folder of the running program (/proc/self/exe), then ../lib/orvex.
std::filesystem::path DataFolder();
// The first of "beside orx" and the data folder that holds the regular file name; what names the
// file for the user ("the win32 stub"). Throws UsageError when neither has it.
std::filesystem::path FindDataFile(const std::string& name, const std::string& what);
