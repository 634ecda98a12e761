// The errors of the writing side. Each carries the message shown to the user.
#pragma once

#include <stdexcept>

// Anything that stops an archive or another output from being written: a file that cannot be
// read, an output that cannot be written, input that the format cannot hold.
struct WriterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A volume size (-v) too small for the main header and one entry's header with a byte of data:
// the command line asks for something that cannot be made.
struct VolumeSizeError : WriterError {
  using WriterError::WriterError;
};
// A name that the archive cannot hold (characters outside the code page, too long).
struct UnstorableNameError : WriterError {
  using WriterError::WriterError;
};
