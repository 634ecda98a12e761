// The variants an entry's LZ stream can take, one filter each: none, the E8 filter for x86
// code, multimedia blocks for sample regions, or the entry-wide delta filter. The compressor
// (writer/lz_encoder.cpp) picks the variants the analysis allows and keeps the first usable or
// the smallest.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "writer/filter_analysis.h"
#include "writer/lz_encoder.h"

enum class LzVariant { kPlain, kE8, kMultimedia, kFileDelta };

// Encodes the entry data[0..n) as variant v into st (the stream state, writer/lz_stream_state.h)
// and r. Returns false when the variant cannot be used; st is then untouched.
bool EncodeVariant(LzEncoderState::Impl& st, const uint8_t* data, size_t n, LzVariant v,
                   const DataAnalysis& a, const LzOptions& opt, LzEntryResult& r);
