// Threads on POSIX: pthreads. The Linux stub binds the versions of glibc 2.2.5 of the calls that
// lived in libpthread before glibc 2.34 (shell/term/old_glibc_link.cpp).
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

struct Start {
  ThreadFunction function;
  void* argument;
};

void* Trampoline(void* p) {
  Start start = *static_cast<Start*>(p);
  free(p);
  start.function(start.argument);
  return nullptr;
}

}  // namespace

intptr_t ThreadStart(ThreadFunction function, void* argument) {
  Start* start = static_cast<Start*>(malloc(sizeof(Start)));
  if (!start) return 0;
  start->function = function;
  start->argument = argument;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, Trampoline, start) != 0) {
    free(start);
    return 0;
  }
  return (intptr_t)thread;
}

void ThreadJoin(intptr_t thread) { pthread_join((pthread_t)thread, nullptr); }

uint32_t ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (uint32_t)n : 1;
}

bool EnvironmentText(const char* name, char* text, uint32_t size) {
  const char* value = getenv(name);
  if (!value) return false;
  for (uint32_t i = 0; i < size; i++)
    if ((text[i] = value[i]) == 0) return true;
  return false;
}

struct ThreadGate {
  pthread_mutex_t lock;
  pthread_cond_t change;
};

ThreadGate* GateCreate() {
  ThreadGate* gate = static_cast<ThreadGate*>(malloc(sizeof(ThreadGate)));
  if (!gate) return nullptr;
  pthread_mutex_init(&gate->lock, nullptr);
  pthread_cond_init(&gate->change, nullptr);
  return gate;
}

void GateDestroy(ThreadGate* gate) {
  pthread_cond_destroy(&gate->change);
  pthread_mutex_destroy(&gate->lock);
  free(gate);
}

void GateLock(ThreadGate* gate) { pthread_mutex_lock(&gate->lock); }
void GateUnlock(ThreadGate* gate) { pthread_mutex_unlock(&gate->lock); }
void GateWait(ThreadGate* gate) { pthread_cond_wait(&gate->change, &gate->lock); }
void GateWakeAll(ThreadGate* gate) { pthread_cond_broadcast(&gate->change); }
void PumpThreadMessages() {}
