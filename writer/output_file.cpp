#include "writer/output_file.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "writer/archive_writer.h"

namespace {

// The temporaries that exist now. The signal handler only reads the list; it is changed with
// the handled signals blocked, so the handler never sees it half-changed.
std::vector<std::string>* gPending = nullptr;
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemovePendingAndDie(int sig) {
  if (gPending)
    for (const std::string& p : *gPending) unlink(p.c_str());
  signal(sig, SIG_DFL);
  raise(sig);
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

void Register(const std::string& path) {
  SignalsBlocked blocked;
  if (!gPending) {
    gPending = new std::vector<std::string>();
    gPending->reserve(64);
    for (int s : kCleanupSignals) {
      struct sigaction now, before;
      sigaction(s, nullptr, &before);
      if (before.sa_handler == SIG_IGN) continue;  // nohup and the like: leave it ignored
      memset(&now, 0, sizeof now);
      now.sa_handler = RemovePendingAndDie;
      sigemptyset(&now.sa_mask);
      for (int t : kCleanupSignals) sigaddset(&now.sa_mask, t);
      sigaction(s, &now, nullptr);
    }
  }
  gPending->push_back(path);
}

void Unregister(const std::string& path) {
  SignalsBlocked blocked;
  if (!gPending) return;
  auto it = std::find(gPending->begin(), gPending->end(), path);
  if (it != gPending->end()) gPending->erase(it);
}

mode_t CurrentUmask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

}  // namespace

PendingOutput::PendingOutput(const std::string& finalPath, mode_t mode, bool keepMode)
    : final_(finalPath), mode_(mode & ~CurrentUmask() & 07777) {
  struct stat st;
  if (keepMode && stat(finalPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode_ = st.st_mode & 07777;
  size_t slash = finalPath.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  std::string pattern = folder + "." + base + ".orx-tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  // The name is registered before it exists, so that a signal between creating and
  // registering cannot leave the file behind.
  {
    SignalsBlocked blocked;
    int fd = mkstemp(name.data());
    if (fd < 0)
      throw WriterError("cannot create a temporary file beside " + finalPath + ": " + strerror(errno));
    temp_ = name.data();
    Register(temp_);
    file_ = fdopen(fd, "w+b");
    if (!file_) {
      close(fd);
      unlink(temp_.c_str());
      Unregister(temp_);
      throw WriterError("cannot write " + finalPath + ": " + strerror(errno));
    }
  }
}

PendingOutput::~PendingOutput() {
  if (file_) fclose(file_);
  if (!committed_) {
    unlink(temp_.c_str());
    Unregister(temp_);
  }
}

void PendingOutput::Close() {
  if (!file_) return;
  bool ok = fflush(file_) == 0;
  ok = fchmod(fileno(file_), mode_) == 0 && ok;
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) throw WriterError("cannot write " + final_ + ": " + strerror(errno));
}

void PendingOutput::Commit() {
  if (committed_) return;
  Close();
  if (rename(temp_.c_str(), final_.c_str()) != 0)
    throw WriterError("cannot replace " + final_ + ": " + strerror(errno));
  committed_ = true;
  Unregister(temp_);
}
