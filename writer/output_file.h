// Every file the tool writes (archives and their volumes, self-extractors, keys, certificates)
// is first written to a temporary file beside it and renamed into place when it is complete, so
// that an interrupted or failed run never leaves a truncated file under the output's name and
// never damages the file that was there before.
//
// The temporary file is ".NAME.orx-tmp-XXXXXX" in the output's folder, created exclusively. It
// is removed when the PendingOutput is destroyed without Commit (an error on the way) and, while
// it exists, when the process receives SIGINT, SIGTERM or SIGHUP (the handler removes every
// pending temporary and then dies of the signal as it would have). After SIGKILL one may remain;
// its name says what it is.
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <string>

class PendingOutput {
 public:
  // Creates the temporary file for finalPath. The committed file gets mode (masked by the
  // umask); with keepMode an existing file's permission bits are kept instead. Throws
  // WriterError when the folder does not take a new file.
  explicit PendingOutput(const std::string& finalPath, mode_t mode = 0666, bool keepMode = true);
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  FILE* file() const { return file_; }
  const std::string& temporaryPath() const { return temp_; }
  const std::string& finalPath() const { return final_; }
  // Closes the stream (an error there is an error of the output). Commit closes too.
  void Close();
  // Renames the complete temporary file onto the final name.
  void Commit();

 private:
  std::string final_, temp_;
  FILE* file_ = nullptr;
  mode_t mode_;
  bool committed_ = false;
};

// Writes bytes to path through a PendingOutput (mode as above).
void WriteFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode,
                         bool keepMode = true);
