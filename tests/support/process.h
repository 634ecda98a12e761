// Runs a real program of this build and collects its exit status and output.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ProcessResult {
  int exitCode = -1000;  // the low 8 bits, as a shell sees them; -1000 when it did not exit
  std::string out, err;
};

// Runs argv[0] with stdin from /dev/null (no terminal), in cwd when given.
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& cwd = "",
                                const std::vector<std::string>& env = {}) {
  int outPipe[2], errPipe[2];
  ProcessResult r;
  if (pipe(outPipe) || pipe(errPipe)) return r;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    setsid();  // no controlling terminal
    if (!cwd.empty() && chdir(cwd.c_str())) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  // Read both pipes without letting one fill up while the other is drained.
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  bool outOpen = true, errOpen = true;
  char buf[65536];
  while (outOpen || errOpen) {
    bool progress = false;
    for (int k = 0; k < 2; k++) {
      bool& open = k ? errOpen : outOpen;
      if (!open) continue;
      ssize_t n = read(k ? errPipe[0] : outPipe[0], buf, sizeof buf);
      if (n > 0) {
        (k ? r.err : r.out).append(buf, (size_t)n);
        progress = true;
      } else if (n == 0) {
        open = false;
      }
    }
    if (!progress) usleep(1000);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  return r;
}

inline std::string StubPath() { return std::string(ORX_BINARY_DIR) + "/shell/orx-sfx"; }
