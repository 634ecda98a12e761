/*
 * Parses the thread and solid-group options one argument at a time; the choices are later copied
 * into the writer's options, where 0 threads becomes the processor count.
 */
#include "cli/encoding_options.h"

#include "cli/options.h"
#include "writer/archive_writer.h"
#include "writer/worker_pool.h"

bool TakeEncodingOption(const std::vector<std::string>& args, size_t& i, EncodingOptions* out) {
  std::string v;
  const std::string& a = args[i];
  // -j8 carries its value in the same argument; a bare -j has size 2 and goes to TakeValue, which
  // takes the next one.
  if (a.size() > 2 && a[0] == '-' && a[1] == 'j') {
    v = a.substr(2);
  } else if (!TakeValue(args, i, "-j", "threads", &v)) {
    if (!TakeValue(args, i, nullptr, "solid-group", &v)) return false;
    out->solidGroupBytes = ParseSize(v, "solid group size");
    return true;
  }
  uint64_t n = ParseNumber(v, "number of threads");
  if (n < 1 || n > 1024) throw UsageError{"the number of threads is 1 to 1024"};
  out->threads = (unsigned)n;
  return true;
}

void ApplyEncodingOptions(const EncodingOptions& choices, WriterOptions* options) {
  options->threads = choices.threads ? choices.threads : AvailableProcessors();
  options->solidGroupBytes = choices.solidGroupBytes;
}
