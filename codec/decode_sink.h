// Where a decoder's output goes. The decoders only produce bytes; the archive reader writes them
// to the output file, keeps the running CRC-32 and talks to the user interface. This keeps codec/
// free of files, CRC code and callbacks.
#pragma once

#include <stdint.h>

#include "common/result_codes.h"

struct DecodeSink {
  // Takes one output piece of n > 0 bytes, already through the output filters: writes it unless
  // the reader skips the output of this entry, and updates the entry record's running CRC-32 with
  // it (also when output is skipped). Returns 1, or 0 after a short write, when the sink has set
  // error 101; the decoder then stops at its next check.
  virtual int WriteOutput(const uint8_t* data, uint32_t n) = 0;

  // Bytes that count in the entry's CRC-32 but are not output (the sample codec's stream
  // header): updates the running CRC only. A sink that does not keep the CRC of such bytes
  // refuses them with 32770 (not supported), so that a decoder cannot pass with a wrong CRC.
  virtual int CountOnly(const uint8_t* /*data*/, uint32_t /*n*/) {
    SetError(kErrorNotSupported);
    return 0;
  }

  // Progress of the current entry: the decoder has just added stepBytes to the entry record's
  // bytes done and stored it as the size of the last step; percent is ProgressPercent() of the
  // record. Returns 1 to go on, or 0 to stop, when the sink has set the error code (2926).
  virtual int ReportProgress(uint32_t percent, uint32_t stepBytes) = 0;

  // The reader's one error code field (0 = no error). The decoders stop as soon as they see it
  // set, whoever set it (a failed volume switch inside ReadPacked, a short write, a cancel).
  virtual uint32_t ErrorCode() = 0;
  virtual void SetError(uint32_t code) = 0;

 protected:
  ~DecodeSink() {}
};

