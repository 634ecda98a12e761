#include "codec/filter_worker.h"

#include <string.h>

#include "codec/delta_filter.h"

void FilterPieceRange(DeltaFilterBank& bank, const uint8_t* src, uint8_t* dst, uint32_t begin,
                      uint32_t end, uint32_t from) {
  if (end <= begin) return;
  memcpy(dst + begin, src + begin, end - begin);
  const uint32_t first = begin > from ? begin : from;
  if (end > first) bank.ApplyFile(dst + first, end - first);
}

#if defined(ORX_FILTER_THREAD)
#include <pthread.h>
#include <stdlib.h>

#include <new>

// One mutex guards every field the two threads share; the decoder takes it once per published
// stretch (tens of kilobytes), the worker around each stretch it filters, never while filtering.
struct FilterWorker::Sync {
  pthread_t thread;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake = PTHREAD_COND_INITIALIZER;      // the decoder gave the worker something
  pthread_cond_t finished = PTHREAD_COND_INITIALIZER;  // the worker completed a piece
};

FilterWorker* FilterWorker::Start() {
  FilterWorker* w = new (std::nothrow) FilterWorker;
  if (!w) return nullptr;
  w->sync_ = new (std::nothrow) Sync;
  if (!w->sync_ || pthread_create(&w->sync_->thread, nullptr, &ThreadMain, w) != 0) {
    delete w->sync_;
    delete w;
    return nullptr;
  }
  return w;
}

void FilterWorker::Stop(FilterWorker* w) {
  if (!w) return;
  pthread_mutex_lock(&w->sync_->mutex);
  w->quit_ = true;
  pthread_cond_signal(&w->sync_->wake);
  pthread_mutex_unlock(&w->sync_->mutex);
  pthread_join(w->sync_->thread, nullptr);
  delete w->sync_;
  delete w;
}

void* FilterWorker::ThreadMain(void* self) {
  static_cast<FilterWorker*>(self)->Run();
  return nullptr;
}

void FilterWorker::BeginPiece(DeltaFilterBank* bank, const uint8_t* src, uint8_t* dst,
                              uint32_t from) {
  pthread_mutex_lock(&sync_->mutex);
  bank_ = bank;
  src_ = src;
  dst_ = dst;
  from_ = from;
  group_ = bank->FileGroup();
  available_ = done_ = 0;
  final_ = complete_ = false;
  active_ = true;
  pthread_mutex_unlock(&sync_->mutex);
}

void FilterWorker::Publish(uint32_t available) {
  pthread_mutex_lock(&sync_->mutex);
  available_ = available;
  pthread_cond_signal(&sync_->wake);
  pthread_mutex_unlock(&sync_->mutex);
}

void FilterWorker::FinishPiece(uint32_t n) {
  pthread_mutex_lock(&sync_->mutex);
  available_ = n;
  final_ = true;
  pthread_cond_signal(&sync_->wake);
  while (!complete_) pthread_cond_wait(&sync_->finished, &sync_->mutex);
  complete_ = false;
  pthread_mutex_unlock(&sync_->mutex);
}

void FilterWorker::Run() {
  pthread_mutex_lock(&sync_->mutex);
  // The decoder finishes every piece it began before it stops the worker.
  while (!quit_) {
    if (!active_) {
      pthread_cond_wait(&sync_->wake, &sync_->mutex);
      continue;
    }
    // Until the piece is complete, stop at the last whole channel group: the group that the
    // piece's end may cut off stays unfiltered, and only the final length tells which one it is.
    uint32_t target = available_;
    if (!final_ && target > from_) target = from_ + (target - from_) / group_ * group_;
    if (target > done_) {
      const uint32_t begin = done_;
      pthread_mutex_unlock(&sync_->mutex);
      FilterPieceRange(*bank_, src_, dst_, begin, target, from_);
      pthread_mutex_lock(&sync_->mutex);
      done_ = target;
      continue;
    }
    if (final_) {
      active_ = false;
      complete_ = true;
      pthread_cond_signal(&sync_->finished);
      continue;
    }
    pthread_cond_wait(&sync_->wake, &sync_->mutex);
  }
  pthread_mutex_unlock(&sync_->mutex);
}
#endif
