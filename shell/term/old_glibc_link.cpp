// The Linux stub runs on every glibc from 2.17 on (2012: RHEL 7, Debian 8, Ubuntu 14.04), not
// only on the one it was built with. A program linked against a newer glibc asks for the newest
// version of each symbol it uses, and the loader of an older system refuses to start it. Only
// these symbols of the stub have a version newer than 2.17: __libc_start_main (2.34), which the
// start-up files' _start calls, and stat, fstat, lstat and fstatat (2.33; before that they were
// inline wrappers of __xstat, __fxstat, __lxstat and __fxstatat). This file replaces those
// references by the versions of 2.2.5 (2.4 for __fxstatat),
// the first of x86-64, which every glibc since keeps: the stub links with -nostartfiles and
// brings its own _start, and it defines stat and fstat itself. The threads that decode are the
// same case: pthread_create and pthread_join moved into libc in 2.34 with a new version (the
// stub's calls are wrapped, --wrap, to reach the old ones); before that they were
// libpthread.so.0's, which the stub therefore names as well (on a newer glibc that library is an
// empty shell, and the versions of 2.2.5 are found in libc.so.6). The test
// stub_portability_linux checks that no symbol newer than 2.17 is left.
//
// (A static link against musl was the other way: no loader and no libc needed at all, but the
// stub grew from 77 KB to 115 KB, and still to 94 KB with its own malloc and printf, too close to
// the 98304 bytes in front of the payload.)
#include <pthread.h>
#include <sys/stat.h>

extern "C" {

int __xstat(int version, const char* path, struct stat* buffer);
int __fxstat(int version, int fd, struct stat* buffer);
int __lxstat(int version, const char* path, struct stat* buffer);
int __fxstatat(int version, int fd, const char* path, struct stat* buffer, int flags);
__asm__(".symver __xstat,__xstat@GLIBC_2.2.5");
__asm__(".symver __fxstat,__fxstat@GLIBC_2.2.5");
__asm__(".symver __lxstat,__lxstat@GLIBC_2.2.5");
__asm__(".symver __fxstatat,__fxstatat@GLIBC_2.4");

// The version argument names the layout of struct stat: 1 is the kernel's of x86-64, the one
// <sys/stat.h> declares.
constexpr int kStatLayout = 1;

int stat(const char* path, struct stat* buffer) noexcept {
  return __xstat(kStatLayout, path, buffer);
}
int fstat(int fd, struct stat* buffer) noexcept { return __fxstat(kStatLayout, fd, buffer); }
int lstat(const char* path, struct stat* buffer) noexcept {
  return __lxstat(kStatLayout, path, buffer);
}
int fstatat(int fd, const char* path, struct stat* buffer, int flags) noexcept {
  return __fxstatat(kStatLayout, fd, path, buffer, flags);
}

typedef void* (*ThreadBody)(void*);
int OrxPthreadCreate(pthread_t* thread, const pthread_attr_t* attributes, ThreadBody body,
                     void* argument);
int OrxPthreadJoin(pthread_t thread, void** result);
__asm__(".symver OrxPthreadCreate,pthread_create@GLIBC_2.2.5");
__asm__(".symver OrxPthreadJoin,pthread_join@GLIBC_2.2.5");

// The stub links with --wrap for both (shell/CMakeLists.txt): its calls arrive here.
__attribute__((used)) int __wrap_pthread_create(pthread_t* thread,
                                                const pthread_attr_t* attributes,
                                                ThreadBody body, void* argument) {
  return OrxPthreadCreate(thread, attributes, body, argument);
}
__attribute__((used)) int __wrap_pthread_join(pthread_t thread, void** result) {
  return OrxPthreadJoin(thread, result);
}

// What the start-up files would have supplied: the handle under which static destructors are
// registered, and the call of the constructors. __libc_start_main of 2.2.5 calls the init
// function it is given; the program's constructors are in .init_array.
__attribute__((visibility("hidden"))) void* __dso_handle = &__dso_handle;

typedef void (*Constructor)(int, char**, char**);
extern Constructor __init_array_start[] __attribute__((visibility("hidden")));
extern Constructor __init_array_end[] __attribute__((visibility("hidden")));

__attribute__((used)) void OrxRunConstructors(int argc, char** argv, char** env) {
  for (Constructor* c = __init_array_start; c != __init_array_end; c++) (*c)(argc, argv, env);
}

}  // extern "C"

// The process entry: the kernel leaves argc, argv and the environment on the stack and the
// loader's exit function in rdx. __libc_start_main(main, argc, argv, init, fini, rtld_fini,
// stack_end) sets up the C library, runs init and calls exit(main(...)).
__asm__(R"(
  .text
  .globl _start
  .type _start, @function
_start:
  xor %ebp, %ebp
  mov %rdx, %r9
  pop %rsi
  mov %rsp, %rdx
  and $-16, %rsp
  push %rax
  push %rsp
  xor %r8d, %r8d
  lea OrxRunConstructors(%rip), %rcx
  lea main(%rip), %rdi
  call *OrxLibcStartMain@GOTPCREL(%rip)
  hlt
  .size _start, . - _start
  .symver OrxLibcStartMain, __libc_start_main@GLIBC_2.2.5
)");
