// Keeps a program built on a new glibc runnable on glibc 2.17 (x86-64 and ARM64).
//
// The linker binds every C library call to the newest version the build machine's glibc
// defines: pthread_* and __libc_start_main moved into libc at 2.34, stat at 2.33, the
// unwinder finds frames with _dl_find_object (2.35), libstdc++ reads __libc_single_threaded
// (2.32) and draws random numbers with arc4random (2.36). cmake/glibc_floor.cmake links this
// file into the programs and passes `--wrap=NAME` for every NAME below, so each of those
// references lands on `__wrap_NAME` here, which calls the version every glibc since 2.17 has
// (or does the work with what that version offers). The programs then also name libpthread
// and libdl, where glibc 2.17 keeps those calls (newer glibc keeps empty files of those names).
// The list of wrapped names lives in the cmake file; a test reads the built programs'
// symbol versions.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The oldest version of each call on this processor: x86-64's names date from glibc 2.2.5 (a
// few from 2.3.2 and 2.4), ARM64's all from 2.17, its first glibc.
#if defined(__x86_64__) && defined(__GLIBC__)
#define PRESETUP_BASE "GLIBC_2.2.5"
#define PRESETUP_BASE_COND "GLIBC_2.3.2"
#define PRESETUP_BASE_AT "GLIBC_2.4"
constexpr int kStatVersion = 1;  // _STAT_VER_LINUX
#elif defined(__aarch64__) && defined(__GLIBC__)
#define PRESETUP_BASE "GLIBC_2.17"
#define PRESETUP_BASE_COND "GLIBC_2.17"
#define PRESETUP_BASE_AT "GLIBC_2.17"
constexpr int kStatVersion = 0;  // _STAT_VER_KERNEL, the generic layout
#else
#error "glibc_floor.cpp pins the glibc symbol versions of x86-64 and ARM64 only"
#endif

// The 2.17-era symbol a wrapper calls: `name` in this file is `symbol@version` to the linker.
#define PRESETUP_OLD_SYMBOL(name, symbol, version) __asm__(".symver " #name "," #symbol "@" version)

extern "C" {

// ---- Program start: __libc_start_main before 2.34 runs the program's constructors only when
// handed an init function (crt1 of 2.34 hands none and leaves them to the new version).
int OldLibcStartMain(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(int, char**, char**),
                     void (*fini)(), void (*rtldFini)(), void* stackEnd);
PRESETUP_OLD_SYMBOL(OldLibcStartMain, __libc_start_main, PRESETUP_BASE);

void _init();
extern void (*__init_array_start[])(int, char**, char**) __attribute__((visibility("hidden")));
extern void (*__init_array_end[])(int, char**, char**) __attribute__((visibility("hidden")));

static void RunConstructors(int argc, char** argv, char** envp) {
    _init();
    for (auto* c = __init_array_start; c != __init_array_end; ++c) (*c)(argc, argv, envp);
}

int __wrap___libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*)(int, char**, char**),
                             void (*)(), void (*rtldFini)(), void* stackEnd) {
    return OldLibcStartMain(main, argc, argv, RunConstructors, nullptr, rtldFini, stackEnd);
}

// ---- Calls that only changed their version (moved from libpthread or libdl into libc, or a
// new libm implementation of the same function).
#define PRESETUP_PINNED(ret, symbol, version, params, args) \
    ret Old_##symbol params;                                \
    PRESETUP_OLD_SYMBOL(Old_##symbol, symbol, version);     \
    ret __wrap_##symbol params { return Old_##symbol args; }

PRESETUP_PINNED(int, pthread_create, PRESETUP_BASE,
                (pthread_t * thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg),
                (thread, attr, start, arg))
PRESETUP_PINNED(int, pthread_join, PRESETUP_BASE, (pthread_t thread, void** result), (thread, result))
PRESETUP_PINNED(int, pthread_detach, PRESETUP_BASE, (pthread_t thread), (thread))
PRESETUP_PINNED(int, pthread_once, PRESETUP_BASE, (pthread_once_t * once, void (*run)()), (once, run))
PRESETUP_PINNED(int, pthread_key_create, PRESETUP_BASE, (pthread_key_t * key, void (*destroy)(void*)), (key, destroy))
PRESETUP_PINNED(int, __pthread_key_create, PRESETUP_BASE, (pthread_key_t * key, void (*destroy)(void*)), (key, destroy))
PRESETUP_PINNED(int, pthread_key_delete, PRESETUP_BASE, (pthread_key_t key), (key))
PRESETUP_PINNED(void*, pthread_getspecific, PRESETUP_BASE, (pthread_key_t key), (key))
PRESETUP_PINNED(int, pthread_setspecific, PRESETUP_BASE, (pthread_key_t key, const void* value), (key, value))
PRESETUP_PINNED(int, pthread_sigmask, PRESETUP_BASE, (int how, const sigset_t* set, sigset_t* old), (how, set, old))
PRESETUP_PINNED(void*, dlopen, PRESETUP_BASE, (const char* file, int mode), (file, mode))
PRESETUP_PINNED(void*, dlsym, PRESETUP_BASE, (void* handle, const char* name), (handle, name))
PRESETUP_PINNED(int, dlclose, PRESETUP_BASE, (void* handle), (handle))
PRESETUP_PINNED(char*, dlerror, PRESETUP_BASE, (), ())
PRESETUP_PINNED(double, log, PRESETUP_BASE, (double x), (x))
PRESETUP_PINNED(double, pow, PRESETUP_BASE, (double x, double y), (x, y))
PRESETUP_PINNED(double, exp, PRESETUP_BASE, (double x), (x))
PRESETUP_PINNED(double, log2, PRESETUP_BASE, (double x), (x))
PRESETUP_PINNED(double, exp2, PRESETUP_BASE, (double x), (x))
PRESETUP_PINNED(float, logf, PRESETUP_BASE, (float x), (x))
PRESETUP_PINNED(float, log2f, PRESETUP_BASE, (float x), (x))
PRESETUP_PINNED(float, expf, PRESETUP_BASE, (float x), (x))
PRESETUP_PINNED(float, exp2f, PRESETUP_BASE, (float x), (x))
PRESETUP_PINNED(float, powf, PRESETUP_BASE, (float x, float y), (x, y))

// ---- stat and its kin: before 2.33 the headers turned them into __xstat calls.
int OldXstat(int, const char*, struct stat*);
int OldLxstat(int, const char*, struct stat*);
int OldFxstat(int, int, struct stat*);
int OldFxstatat(int, int, const char*, struct stat*, int);
PRESETUP_OLD_SYMBOL(OldXstat, __xstat, PRESETUP_BASE);
PRESETUP_OLD_SYMBOL(OldLxstat, __lxstat, PRESETUP_BASE);
PRESETUP_OLD_SYMBOL(OldFxstat, __fxstat, PRESETUP_BASE);
PRESETUP_OLD_SYMBOL(OldFxstatat, __fxstatat, PRESETUP_BASE_AT);

int __wrap_stat(const char* path, struct stat* buf) { return OldXstat(kStatVersion, path, buf); }
int __wrap_stat64(const char* path, struct stat* buf) { return OldXstat(kStatVersion, path, buf); }
int __wrap_lstat(const char* path, struct stat* buf) { return OldLxstat(kStatVersion, path, buf); }
int __wrap_lstat64(const char* path, struct stat* buf) { return OldLxstat(kStatVersion, path, buf); }
int __wrap_fstat(int fd, struct stat* buf) { return OldFxstat(kStatVersion, fd, buf); }
int __wrap_fstat64(int fd, struct stat* buf) { return OldFxstat(kStatVersion, fd, buf); }
int __wrap_fstatat(int dir, const char* path, struct stat* buf, int flags) {
    return OldFxstatat(kStatVersion, dir, path, buf, flags);
}
int __wrap_fstatat64(int dir, const char* path, struct stat* buf, int flags) {
    return OldFxstatat(kStatVersion, dir, path, buf, flags);
}

// ---- A condition variable's wait on a chosen clock (2.30): the real-time wait of 2.3.2 for
// the same span. Waiters re-check their condition and the clock, so a wait that a clock
// change makes end early or late is only a spurious wake-up or a late one.
int OldCondTimedwait(pthread_cond_t*, pthread_mutex_t*, const timespec*);
PRESETUP_OLD_SYMBOL(OldCondTimedwait, pthread_cond_timedwait, PRESETUP_BASE_COND);

int __wrap_pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                                  const timespec* until) {
    if (clock == CLOCK_REALTIME) return OldCondTimedwait(cond, mutex, until);
    timespec now{}, real{};
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    int64_t nanos = (static_cast<int64_t>(until->tv_sec) - now.tv_sec) * 1000000000 + (until->tv_nsec - now.tv_nsec);
    if (nanos < 0) nanos = 0;
    nanos += real.tv_nsec;
    timespec deadline{static_cast<time_t>(real.tv_sec + nanos / 1000000000), static_cast<long>(nanos % 1000000000)};
    return OldCondTimedwait(cond, mutex, &deadline);
}

// ---- Random bytes (getentropy 2.25, arc4random 2.36): the kernel's getrandom, else
// /dev/urandom.
static int FillRandom(void* buffer, size_t length) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const long got = syscall(SYS_getrandom, at, length, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        at += got, length -= static_cast<size_t>(got);
    }
    if (length == 0) return 0;
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    while (length > 0) {
        const ssize_t got = read(fd, at, length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        at += got, length -= static_cast<size_t>(got);
    }
    close(fd);
    return length == 0 ? 0 : -1;
}

int __wrap_getentropy(void* buffer, size_t length) {
    if (length > 256) {
        errno = EIO;
        return -1;
    }
    return FillRandom(buffer, length);
}

uint32_t __wrap_arc4random() {
    uint32_t value = 0;
    if (FillRandom(&value, sizeof value) != 0) abort();  // as arc4random: it never fails
    return value;
}

// ---- Destructors of thread_local objects (2.18): a list per thread, run when the thread ends
// (a key's destructor) or, for the thread that calls exit, from atexit.
struct TThreadExitCall {
    void (*destroy)(void*);
    void* object;
    TThreadExitCall* next;
};
static pthread_key_t g_thread_exit_key;
static pthread_once_t g_thread_exit_once = PTHREAD_ONCE_INIT;

static void RunThreadExitCalls(void* head) {
    for (auto* call = static_cast<TThreadExitCall*>(head); call;) {
        TThreadExitCall* next = call->next;
        call->destroy(call->object);
        free(call);
        call = next;
    }
}

static void RunExitingThreadCalls() {
    void* head = pthread_getspecific(g_thread_exit_key);
    pthread_setspecific(g_thread_exit_key, nullptr);
    RunThreadExitCalls(head);
}

int __wrap___cxa_thread_atexit_impl(void (*destroy)(void*), void* object, void*) {
    pthread_once(&g_thread_exit_once, [] {
        pthread_key_create(&g_thread_exit_key, RunThreadExitCalls);
        atexit(RunExitingThreadCalls);
    });
    auto* call = static_cast<TThreadExitCall*>(malloc(sizeof(TThreadExitCall)));
    if (!call) return -1;
    *call = {destroy, object, static_cast<TThreadExitCall*>(pthread_getspecific(g_thread_exit_key))};
    return pthread_setspecific(g_thread_exit_key, call);
}

// ---- Defined here rather than taken from a newer glibc.

// libstdc++ skips atomic reference counts while this is non-zero; zero is always correct.
char __libc_single_threaded = 0;

// The unwinder's lookup of the object holding an address, done with dl_iterate_phdr (2.2.5).
int _dl_find_object(void* address, dl_find_object* result) noexcept {
    struct TSearch {
        uintptr_t address;
        dl_find_object* result;
    } search{reinterpret_cast<uintptr_t>(address), result};
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void* data) -> int {
                   auto& s = *static_cast<TSearch*>(data);
                   uintptr_t low = UINTPTR_MAX, high = 0;
                   const void* ehFrame = nullptr;
                   bool inside = false;
                   for (int i = 0; i < info->dlpi_phnum; ++i) {
                       const ElfW(Phdr)& h = info->dlpi_phdr[i];
                       const uintptr_t start = info->dlpi_addr + h.p_vaddr;
                       if (h.p_type == PT_GNU_EH_FRAME) ehFrame = reinterpret_cast<const void*>(start);
                       if (h.p_type != PT_LOAD) continue;
                       low = start < low ? start : low;
                       high = start + h.p_memsz > high ? start + h.p_memsz : high;
                       inside = inside || (s.address >= start && s.address < start + h.p_memsz);
                   }
                   if (!inside) return 0;
                   *s.result = {};
                   s.result->dlfo_map_start = reinterpret_cast<void*>(low);
                   s.result->dlfo_map_end = reinterpret_cast<void*>(high);
                   s.result->dlfo_eh_frame = const_cast<void*>(ehFrame);
                   return 1;
               },
               &search) == 1
               ? 0
               : -1;
}

}  // extern "C"
