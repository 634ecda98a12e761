// WriteFileAtomically: the same on every system, over PendingOutput (writer/output_file.h),
// whose temporary file and rename are the system's own.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "writer/archive_writer.h"
#include "writer/output_file.h"

void WriteFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode,
                         bool keepMode) {
  PendingOutput out(path, mode, keepMode);
  if (size && fwrite(data, 1, size, out.file()) != size)
    throw WriterError("cannot write " + path + ": " + strerror(errno));
  out.Commit();
}
