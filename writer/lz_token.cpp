/*
 * Turns a length and distance into symbol, slot and extra-bit fields, then advances the match
 * state as the decoder will. State and output are written only once a token is complete, so a
 * caller can try another form after a failure. Tokens must be built in stream order, since each
 * push changes which distances later repeats name.
 */
#include "writer/lz_token.h"

// Needs dist from 1 to slots.maxDistance, which the caller has checked.
static void SetDistance(const lzf::DistanceSlots& slots, uint32_t dist, LzToken* t) {
  uint32_t s = slots.Slot(dist);
  t->sub = (uint8_t)s;
  t->distBits = slots.bits[s];
  t->distExtra = dist - 1 - slots.base[s];
}

bool MakeMatchToken(LzMatchState& st, const lzf::DistanceSlots& slots, uint32_t form,
                    uint32_t len, uint32_t dist, bool preferLong, LzToken* out) {
  LzToken t{};
  if (form == kFormLast) {
    if (len != st.lastLength || dist != st.lastDistance || len == 0) return false;
    t.sym = lzf::kSymRepeatLast;
    *out = t;
    st.Push(dist);
    return true;
  }
  if (form >= kFormRep0 && form < kFormRep0 + 4) {
    uint32_t k = form - kFormRep0;
    if (st.Rep(k) != dist || dist == 0) return false;
    uint32_t bonus = lzf::RepeatLengthBonus(dist);
    t.sym = (uint16_t)(lzf::kSymRepeat0 + k);
    // The first test keeps the unsigned subtraction from wrapping. preferLong bypasses slots only
    // from kLongLengthBase up; shorter lengths still use them.
    if (len >= 2 + bonus && len - 2 - bonus <= lzf::kMaxSlotLength &&
        !(preferLong && len >= lzf::kLongLengthBase)) {
      uint32_t v = len - 2 - bonus;
      uint32_t s = lzf::LengthSlot(v);
      t.sub = (uint8_t)s;
      t.lenBits = lzf::kLengthBits[s];
      t.lenExtra = (uint16_t)(v - lzf::kLengthBase[s]);
    } else if (len >= lzf::kLongLengthBase && len <= lzf::kMaxMatch) {
      t.sub = lzf::kRepeatLongSlot;
      t.lenBits = lzf::kLongLengthBits;
      t.lenExtra = (uint16_t)(len - lzf::kLongLengthBase);
    } else {
      return false;
    }
    *out = t;
    // Pushed again, not moved to the front: recent distances A, B, C, D with k = 1 become B, A, B,
    // C.
    st.Push(dist);
    st.lastLength = len;
    st.lastDistance = dist;
    return true;
  }
  if (dist == 0 || dist > slots.maxDistance) return false;
  uint32_t sym;
  if (len <= 3) {
    if (!lzf::ShortMatchSymbol(len, dist, &sym)) return false;
    uint32_t i = sym - lzf::kSymShort2;
    t.sym = (uint16_t)sym;
    t.distBits = lzf::kShortBits[i];
    t.distExtra = dist - 1 - lzf::kShortBase[i];
  } else {
    uint32_t bonus = lzf::MatchLengthBonus(dist);
    if (len >= 4 + bonus && len - 4 - bonus <= lzf::kMaxSlotLength &&
        !(preferLong && len >= lzf::kLongLengthBase)) {
      uint32_t v = len - 4 - bonus;
      uint32_t s = lzf::LengthSlot(v);
      t.sym = (uint16_t)(lzf::kSymLengthSlot0 + s);
      t.lenBits = lzf::kLengthBits[s];
      t.lenExtra = (uint16_t)(v - lzf::kLengthBase[s]);
    } else if (len >= lzf::kLongLengthBase && len <= lzf::kMaxMatch) {
      t.sym = lzf::kSymLong;
      t.lenBits = lzf::kLongLengthBits;
      t.lenExtra = (uint16_t)(len - lzf::kLongLengthBase);
    } else {
      return false;
    }
    SetDistance(slots, dist, &t);
  }
  *out = t;
  // lastLength and lastDistance stay as they were, so kFormLast can still repeat an earlier
  // repeat-match.
  st.Push(dist);
  return true;
}
