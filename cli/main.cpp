// orx: creates, lists and inspects ORX archives.
//
// Each command lives in its own file (cli/cmd_*.cpp) and is entered in kCommands below; the
// table is the one place a new command (x, t, sfx, keygen, cert, ...) is added.
#include <stdio.h>
#include <string.h>

#include <exception>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "archive/root_key.h"
#include "cli/options.h"
#include "writer/archive_writer.h"

#ifndef ORX_VERSION
// Used when the build does not define a version itself.
#define ORX_VERSION "dev"
#endif

namespace {

// What run returns becomes the exit code of the process.
struct Command {
  const char* name;
  int (*run)(const Args& args);
  const char* summary;
};

// The help text lists the commands in this order, and a name is matched whole, so neither
// abbreviations nor other letter case work.
const Command kCommands[] = {
    {"a", CmdAdd, "create an archive from files and folders, or add them to one"},
    {"d", CmdDelete, "delete entries from an archive"},
    {"l", CmdList, "list the entries of an archive"},
    {"i", CmdInfo, "show the archive information"},
    {"x", CmdExtract, "extract the entries of an archive"},
    {"t", CmdTest, "test the entries of an archive (decode and check, write nothing)"},
    {"sfx", CmdSfx, "make a self-extractor for Windows or Linux"},
    {"keygen", CmdKeygen, "make an RSA key pair for signing"},
    {"cert", CmdCert, "certify a signer's public key under a root key"},
};

// Goes to stdout when the user asked for help and to stderr when it accompanies an error, so that
// piped output stays free of it.
void PrintUsage(FILE* out) {
  fprintf(out,
          "Usage: orx COMMAND [OPTIONS] ARCHIVE [...]\n"
          "\n"
          "Commands:\n");
  // The names are padded to six characters, the length of "keygen"; a longer name would push its
  // summary out of line.
  for (const Command& c : kCommands) fprintf(out, "  %-6s %s\n", c.name, c.summary);
  fprintf(out,
          "\n"
          "orx COMMAND --help (or orx help COMMAND) explains the options of a command; every\n"
          "command takes -- to end its options (for names that begin with '-').\n"
          "  -h, --help     show this text\n"
          "  -V, --version  show the version\n");
}

}  // namespace

// Settles help and version first, then looks the command up and turns what it throws into a
// message and an exit code. Without arguments it prints the usage as an error.
int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  std::string name = argv[1];
  // Only exactly one word after help counts as a command to explain; with more, "help" itself is
  // looked up below and reported as unknown.
  if (name == "help" && argc == 3) {
    // orx help CMD: the command's own --help.
    for (const Command& c : kCommands)
      if (argv[2] == std::string(c.name)) return c.run(Args{"--help"});
    fprintf(stderr, "orx: unknown command %s\n\n", argv[2]);
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (name == "-h" || name == "--help" || (name == "help" && argc == 2)) {
    PrintUsage(stdout);
    return 0;
  }
  if (name == "--version" || name == "-V") {
    printf("orx %s\n", ORX_VERSION);
    if (kRootKeyIsTestKey)
      printf("Root key: the TEST root key of tests/keys (its private half is published; signatures\n"
             "shown by stubs of this build prove nothing). Build with -DORX_ROOT_KEY=FILE for a\n"
             "real one.\n");
    return 0;
  }
  // Commands see neither the program's name nor their own, so args[0] is the first option or the
  // archive.
  Args args(argv + 2, argv + argc);
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    // Handlers are tried from top to bottom, so the general std::exception has to stay last.
    // UsageError derives from nothing and needs a handler of its own. Bad command lines and volume
    // sizes share one exit code, while 5 and 8 keep writer errors and everything else apart for
    // scripts.
    try {
      return c.run(args);
    } catch (const UsageError& e) {
      fprintf(stderr, "orx %s: %s\n(orx %s --help lists the options)\n", c.name,
              e.message.c_str(), c.name);
      return kExitUsage;
    } catch (const VolumeSizeError& e) {
      fprintf(stderr, "orx %s: %s (give a larger -v SIZE)\n", c.name, e.what());
      return kExitUsage;
    } catch (const WriterError& e) {
      fprintf(stderr, "orx %s: %s\n", c.name, e.what());
      return 5;
    } catch (const std::exception& e) {
      fprintf(stderr, "orx %s: %s\n", c.name, e.what());
      return 8;
    }
  }
  fprintf(stderr, "orx: unknown command %s\n\n", name.c_str());
  PrintUsage(stderr);
  return kExitUsage;
}
