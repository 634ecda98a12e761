// Decoding on several threads. An archive's entries form independent streams: an LZ entry without
// FHF_SOLID starts one, and every entry behind it up to the next such entry continues it (solid
// entries go on from its window; sample-codec entries ride along). At the start of a volume the
// extraction loop reads the headers ahead once, and worker threads take whole streams in archive
// order, each decoding its streams through decoders of its own from a file handle of its own into
// memory: the output bytes, and every call the decoder made of its sink (progress reports, error
// codes) in order. The main thread takes the entries in archive order as the loop reaches them, and
// hands each one's recorded calls to the extraction run, so that the files, the CRC checks, every
// callback and its order are exactly those of decoding on the main thread: the workers never write
// a file or talk to the user.
//
// Memory: a worker's output waits in pieces of at most 1 MiB (a larger decoder piece, up to a 4 MiB
// window, gets a piece of its size), and the pieces together stay within 16 MiB per decoding
// thread, except that the entry the main thread is waiting for may always add a piece when none of
// it is waiting, so that a large entry streams through; on top of that each worker holds a set of
// decoders (some 8.5 MiB, most of it the LZ window and its staging buffer).
//
// What stays on the main thread: archives of more than 2^20 entries, archives of several volumes (a
// stream may go on in the next volume), archives with encrypted headers (reading ahead could ask
// for the password), stored entries (a copy), streams with an encrypted entry (the password is
// asked when the entry is reached, and a wrong one retries it), and, when errors are passed over,
// streams of more than one entry (an entry skipped after an error leaves a solid stream's window
// behind). When the run takes an answer the worker could not foresee (a cancel in a progress
// report, a short write, a worker out of memory), the main thread decodes the entry again itself,
// silently up to that call, and goes on from there as a one-thread run would have.
#pragma once

#include <stdint.h>

class ArchiveReader;
struct ArchiveState;
class ExtractionRun;
struct EntryInfo;
struct ItemList;
class DecodePipeline;

// Decoding threads at most, whatever is asked: each holds its own decoders.
constexpr uint32_t kMaxDecodeThreads = 8;
// Without ORX_SFX_THREADS, one per processor up to this many: on the benchmark corpus more
// threads than four extract no faster (the main thread's writing is then what takes the time)
// and cost 25 MiB each.
constexpr uint32_t kDefaultDecodeThreads = 4;

// The threads that decode: ORX_SFX_THREADS when it is set to a number from 1 (1: everything on
// the main thread), at most kMaxDecodeThreads; else the processors, at most
// kDefaultDecodeThreads.
uint32_t DecodeThreadCount();

// Reads the headers of the current volume ahead (from the first entry on, the state left as it
// was) and starts the decoding threads. None when the main thread decodes everything: one
// thread asked for, nothing worth a thread, a case that stays on the main thread, no memory.
DecodePipeline* StartDecodePipeline(ArchiveReader& reader, const ItemList* include,
                                    const ItemList* exclude);
// For the entry the loop is about to decode (its record set up): 1 when a worker decoded it, and
// its output and recorded calls have gone through run as if it had been decoded here; 0 when
// the main thread is to decode it.
int TakeDecodedEntry(DecodePipeline* pipeline, ArchiveState& state, ExtractionRun& run,
                     const EntryInfo& e);
// Stops the threads and frees everything (none: nothing to do).
void StopDecodePipeline(DecodePipeline* pipeline);
