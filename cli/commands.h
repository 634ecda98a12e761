// The subcommands of orx. Each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

int CmdAdd(const Args& args);
int CmdDelete(const Args& args);
int CmdList(const Args& args);
int CmdInfo(const Args& args);
int CmdExtract(const Args& args);
int CmdTest(const Args& args);
int CmdSfx(const Args& args);
int CmdKeygen(const Args& args);
int CmdCert(const Args& args);

// The --help text of each command.
extern const char* const kAddHelp;
extern const char* const kDeleteHelp;
extern const char* const kListHelp;
extern const char* const kInfoHelp;
extern const char* const kExtractHelp;
extern const char* const kTestHelp;
extern const char* const kSfxHelp;
extern const char* const kKeygenHelp;
extern const char* const kCertHelp;
