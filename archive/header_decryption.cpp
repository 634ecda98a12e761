// The archive directory of an archive with encrypted headers: every block header after the
// main header is a u16 length and that many bytes enciphered with Blowfish, keyed from the
// header password. Each header is deciphered with a freshly derived key; the Blowfish state is
// wiped at once. A wrong password shows only as a wrong HeaderCrc, which the block reader
// answers by calling here again with askAgain set.
#include <string.h>

#include "archive/archive_reader.h"
#include "archive/crypto_seams.h"
#include "archive/path_utils.h"
#include "crypto/header_cipher.h"
#include "crypto/wipe.h"

int DecryptHeader(ArchiveState* state, uint8_t* buffer, uint32_t length, int askAgain) {
  if (!state->headerPassword[0] || askAgain) {
    const UiSlot<AskPasswordFn>& ask = state->callbacks.AskHeaderPassword;
    char previous[kPathSize];
    memcpy(previous, state->headerPrompt, sizeof previous);
    memset(state->headerPrompt, 0, sizeof state->headerPrompt);
    char fileName[kPathSize];
    FileNamePart(state->archivePath, fileName);
    int answered = ask.fn ? ask.fn(ask.user, previous, state->headerPrompt, fileName) : 0;
    state->headerPrompt[kPathSize - 1] = 0;
    if (!answered) {
      // The buffers keep what they held before the prompt.
      memcpy(state->headerPrompt, previous, sizeof previous);
      SecureWipe(previous, sizeof previous);
      state->errorCode = kErrorCancelled;
      return 0;
    }
    SecureWipe(previous, sizeof previous);
    memcpy(state->headerPassword, state->headerPrompt, sizeof state->headerPassword);
  }
  BlowfishContext ctx;
  DeriveHeaderKey((const uint8_t*)state->headerPassword, strlen(state->headerPassword), &ctx);
  DecryptHeaderData(buffer, length, &ctx);
  SecureWipeObject(&ctx);
  return 1;
}
