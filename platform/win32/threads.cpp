// Threads on Windows: kernel32's threads, critical sections and condition variables (Windows
// Vista on). Not the C runtime's thread calls: the stub has no C runtime start-up.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>
#include <stdlib.h>

#include "platform/platform.h"

namespace {

struct Start {
  ThreadFunction function;
  void* argument;
};

DWORD WINAPI Trampoline(LPVOID p) {
  Start start = *static_cast<Start*>(p);
  free(p);
  start.function(start.argument);
  return 0;
}

// How long the main thread sleeps between looks at its window messages while it waits.
constexpr DWORD kPumpIntervalMs = 10;

}  // namespace

intptr_t ThreadStart(ThreadFunction function, void* argument) {
  Start* start = static_cast<Start*>(malloc(sizeof(Start)));
  if (!start) return 0;
  start->function = function;
  start->argument = argument;
  HANDLE thread = CreateThread(nullptr, 0, Trampoline, start, 0, nullptr);
  if (!thread) free(start);
  return (intptr_t)thread;
}

void ThreadJoin(intptr_t thread) {
  WaitForSingleObject((HANDLE)thread, INFINITE);
  CloseHandle((HANDLE)thread);
}

uint32_t ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
}

bool EnvironmentText(const char* name, char* text, uint32_t size) {
  DWORD n = GetEnvironmentVariableA(name, text, size);
  return n != 0 && n < size;
}

struct ThreadGate {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE change;
  DWORD mainThread;
};

ThreadGate* GateCreate() {
  ThreadGate* gate = static_cast<ThreadGate*>(malloc(sizeof(ThreadGate)));
  if (!gate) return nullptr;
  InitializeCriticalSection(&gate->lock);
  InitializeConditionVariable(&gate->change);
  gate->mainThread = GetCurrentThreadId();
  return gate;
}

void GateDestroy(ThreadGate* gate) {
  DeleteCriticalSection(&gate->lock);
  free(gate);
}

void GateLock(ThreadGate* gate) { EnterCriticalSection(&gate->lock); }
void GateUnlock(ThreadGate* gate) { LeaveCriticalSection(&gate->lock); }

void GateWait(ThreadGate* gate) {
  if (GetCurrentThreadId() != gate->mainThread) {
    SleepConditionVariableCS(&gate->change, &gate->lock, INFINITE);
    return;
  }
  SleepConditionVariableCS(&gate->change, &gate->lock, kPumpIntervalMs);
  LeaveCriticalSection(&gate->lock);
  PumpThreadMessages();
  EnterCriticalSection(&gate->lock);
}

void GateWakeAll(ThreadGate* gate) { WakeAllConditionVariable(&gate->change); }

void PumpThreadMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
