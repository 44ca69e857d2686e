/*
 * Installs handlers for fatal signals that hand each crash to a separate dump thread and wait for
 * its answer. The crashing thread claims the report with a compare-exchange on its thread id,
 * stores the signal, addresses and a backtrace in file-scope statics, writes one byte to the
 * request pipe and blocks on the reply pipe. The dump thread, blocked on that pipe, writes the
 * report to a path prepared in advance, prepares the next path and answers 1 or 0. The constructor
 * sets up the folder, the pipes, the first path, the thread and the handlers before any crash;
 * prepareThread adds alternate stacks to other threads.
 */
#include "crashhandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// Everything the crashing thread and the dump thread touch is static and preallocated:
// after a crash the heap may be corrupt, so no allocation happens on that path.
namespace {

// The constructor installs exactly this list and restoreHandlers walks the same list, so a signal
// added here is both handled and restored.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};
constexpr int kMaxFrames = 128;
// Bounds both the folder and the full path; the constructor reserves 64 bytes beyond the folder,
// enough for "/", the 36-character UUID, ".dmp" and the terminator (42 bytes).
constexpr size_t kPathSize = 4096;
constexpr size_t kAltStackSize = 64 * 1024;
constexpr size_t kDumpThreadStackSize = 64 * 1024;

// Indexed by signal number; holds what was installed before, which takes over again when no report
// gets written.
struct sigaction gPreviousActions[NSIG];
char gDumpFolder[kPathSize];
// Computed ahead of time so the crash path needs only an open(); the dump thread refreshes it
// after each attempt.
char gNextDumpPath[kPathSize];
// Request pipe: the crashing thread writes to [1], the dump thread reads [0]; the reply pipe runs
// the other way.
int gRequestPipe[2] = {-1, -1};
int gReplyPipe[2] = {-1, -1};
// Kernel id of the thread that is reporting, 0 while none is; lets onFatalSignal tell a crash
// inside the handler from a second crashing thread.
std::atomic<pid_t> gCrashingThread{0};
// Lets only one constructor install; it is set back to false on failure so a later object can try
// again.
std::atomic<bool> gInstalled{false};

// What the crashing thread hands to the dump thread.
int gSignal = 0;
int gSignalCode = 0;
void *gFaultAddress = nullptr;
void *gInstructionPointer = nullptr;
pid_t gThreadId = 0;
// Filled by backtrace() in the handler; gFrameCount is its return value, at most kMaxFrames.
void *gFrames[kMaxFrames];
int gFrameCount = 0;

pid_t currentThreadId()
{
    // The kernel thread id, the one that tgkill in onFatalSignal needs.
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// A small writer that formats into a fixed buffer and never allocates.
class DumpWriter
{
public:
    explicit DumpWriter(int fd) : mFd(fd) { }
    // The destructor flushes, so writeDump closes this writer's scope before fsync and close.
    ~DumpWriter() { flush(); }

    DumpWriter &text(const char *s) { return bytes(s, strlen(s)); }
    DumpWriter &bytes(const char *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            put(data[i]);
        return *this;
    }
    // Digits come out least significant first and are emitted in reverse: -305 gives v = 305,
    // stored "5","0","3", written "-305".
    DumpWriter &number(long long value)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic keeps LLONG_MIN from overflowing; its 19 digits plus
        // sign fit in the 24-character buffer.
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                        : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            put('-');
        while (n)
            put(digits[--n]);
        return *this;
    }
    // Prints every nibble, leading zeros included: on a 64-bit build the shift runs 60 down to 0,
    // giving 16 digits, so a null pointer prints as 0x0000000000000000.
    DumpWriter &hex(const void *pointer)
    {
        const auto v = reinterpret_cast<uintptr_t>(pointer);
        text("0x");
        for (int shift = static_cast<int>(sizeof(v)) * 8 - 4; shift >= 0; shift -= 4)
            put("0123456789abcdef"[(v >> shift) & 0xf]);
        return *this;
    }
    // Loops over partial writes and retries on EINTR; any other error or a zero-length write stops
    // it, and mUsed is reset either way so unsent bytes are dropped.
    void flush()
    {
        size_t done = 0;
        while (done < mUsed) {
            const ssize_t n = ::write(mFd, mBuffer + done, mUsed - done);
            if (n <= 0 && errno != EINTR)
                break;
            if (n > 0)
                done += static_cast<size_t>(n);
        }
        mUsed = 0;
    }

private:
    // A full 1024-byte buffer is flushed before the next byte goes in.
    void put(char c)
    {
        if (mUsed == sizeof(mBuffer))
            flush();
        mBuffer[mUsed++] = c;
    }

    int mFd;
    char mBuffer[1024];
    size_t mUsed = 0;
};

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGSYS:
        return "SIGSYS";
    default:
        // Any signal outside kSignals prints as "signal".
        return "signal";
    }
}

// Copies a whole file (a /proc entry) into the dump.
void copyFile(DumpWriter &out, const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened adds nothing to the dump.
    if (fd < 0)
        return;
    char buffer[512];
    ssize_t n;
    // Reads to end of file or to an error other than EINTR; an interrupted read adds nothing and
    // is retried.
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            out.bytes(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
}

// Appends src within size bytes, keeping room for the terminator: size 8, dest "abc", src "defgh"
// copies while 3 + i + 1 < 8, giving "abcdefg".
void appendText(char *dest, size_t size, const char *src)
{
    const size_t used = strnlen(dest, size);
    size_t i = 0;
    while (used + i + 1 < size && src[i]) {
        dest[used + i] = src[i];
        ++i;
    }
    dest[used + i] = 0;
}

// The next dump name: the folder, a fresh version-4 UUID in lower-case 8-4-4-4-12 form,
// and ".dmp".
void prepareNextDumpPath()
{
    // If /dev/urandom cannot be read, the unread bytes stay zero and a name can repeat an earlier
    // one; O_EXCL in writeDump then refuses to open it.
    unsigned char bytes[16] = {};
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t got = 0;
        while (got < 16) {
            const ssize_t n = ::read(fd, bytes + got, sizeof(bytes) - static_cast<size_t>(got));
            if (n <= 0 && errno != EINTR)
                break;
            if (n > 0)
                got += n;
        }
        ::close(fd);
    }
    // Sets the version nibble of byte 6 to 4 (0xa7 becomes 0x47) and the two top bits of byte 8 to
    // 10, the RFC 4122 variant.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    // 32 hex digits, 4 dashes and the terminator.
    char uuid[37];
    int pos = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            uuid[pos++] = '-';
        uuid[pos++] = "0123456789abcdef"[bytes[i] >> 4];
        uuid[pos++] = "0123456789abcdef"[bytes[i] & 0xf];
    }
    uuid[pos] = 0;
    // Emptied first because appendText appends after whatever is already there.
    gNextDumpPath[0] = 0;
    appendText(gNextDumpPath, kPathSize, gDumpFolder);
    appendText(gNextDumpPath, kPathSize, "/");
    appendText(gNextDumpPath, kPathSize, uuid);
    appendText(gNextDumpPath, kPathSize, ".dmp");
}

// Runs on the dump thread. O_EXCL refuses a file that already exists, and 0600 keeps the report to
// the owner; it returns false only when the open fails, since later write errors are not reported.
bool writeDump()
{
    const int fd = ::open(gNextDumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    {
        DumpWriter out(fd);
        out.text("Crash report\n");
        out.text("Process: ").number(getpid()).text("\n");
        out.text("Crashing thread: ").number(gThreadId).text("\n");
        out.text("Signal: ").number(gSignal).text(" (").text(signalName(gSignal)).text(")");
        out.text(" code ").number(gSignalCode).text("\n");
        out.text("Fault address: ").hex(gFaultAddress).text("\n");
        out.text("Instruction pointer: ").hex(gInstructionPointer).text("\n");
        out.text("\nStack trace of the crashing thread:\n");
        // backtrace_symbols_fd writes to fd directly, so the buffered header must go out first to
        // stay above the frames.
        out.flush();
        backtrace_symbols_fd(gFrames, gFrameCount, fd);

        out.text("\nThreads:\n");
        if (DIR *dir = opendir("/proc/self/task")) {
            // Each entry of /proc/self/task is named by a thread id; its comm file ends in a
            // newline, giving one "  <tid> <name>" line per thread.
            while (dirent *entry = readdir(dir)) {
                // Skips "." and "..".
                if (entry->d_name[0] == '.')
                    continue;
                char commPath[64] = "/proc/self/task/";
                appendText(commPath, sizeof(commPath), entry->d_name);
                appendText(commPath, sizeof(commPath), "/comm");
                out.text("  ").text(entry->d_name).text(" ");
                copyFile(out, commPath);
            }
            closedir(dir);
        }
        out.text("\nLoaded modules:\n");
        copyFile(out, "/proc/self/maps");
    }
    ::fsync(fd);
    ::close(fd);
    return true;
}

void *dumpThreadMain(void *)
{
    for (;;) {
        char request = 0;
        const ssize_t n = ::read(gRequestPipe[0], &request, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return nullptr;
        const char reply = writeDump() ? 1 : 0;
        // The next name is ready before the reply goes out, so a later dump never reuses this
        // one's name.
        prepareNextDumpPath();
        // Retries only on EINTR; any other write error drops the reply.
        while (::write(gReplyPipe[1], &reply, 1) < 0 && errno == EINTR) { }
    }
}

// Reads the program counter from the signal context on x86-64 and AArch64; other architectures
// report null.
void *instructionPointer(void *context)
{
#if defined(__x86_64__)
    return reinterpret_cast<void *>(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void *>(static_cast<ucontext_t *>(context)->uc_mcontext.pc);
#else
    (void)context;
    return nullptr;
#endif
}

// true puts back the actions saved at install; false resets to SIG_DFL so the re-sent signal ends
// the process.
void restoreHandlers(bool previous)
{
    for (int sig : kSignals) {
        if (previous) {
            sigaction(sig, &gPreviousActions[sig], nullptr);
        } else {
            signal(sig, SIG_DFL);
        }
    }
}

void onFatalSignal(int sig, siginfo_t *info, void *context)
{
    const pid_t self = currentThreadId();
    pid_t expected = 0;
    // On failure expected holds the id of the thread already reporting, which decides between the
    // two cases below.
    if (!gCrashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // The handler itself crashed: die the plain way.
            signal(sig, SIG_DFL);
            raise(sig);
            return;
        }
        // Another thread is writing its report; the process ends when that is done.
        for (;;)
            pause();
    }

    gSignal = sig;
    // info can be null; the code and address then default to 0 and null.
    gSignalCode = info ? info->si_code : 0;
    gFaultAddress = info ? info->si_addr : nullptr;
    gInstructionPointer = instructionPointer(context);
    gThreadId = self;
    gFrameCount = backtrace(gFrames, kMaxFrames);

    char reply = 0;
    const char request = 1;
    bool written = false;
    // If the request cannot be written, written stays false and the earlier handlers get the
    // signal.
    if (::write(gRequestPipe[1], &request, 1) == 1) {
        ssize_t n;
        do {
            n = ::read(gReplyPipe[0], &reply, 1);
        } while (n < 0 && errno == EINTR);
        // A reply of 0, a failed open in writeDump, also counts as not written.
        written = n == 1 && reply == 1;
    }

    // With a report written the process dies by its signal; without one the earlier
    // handlers (or the system's default) take over. The signal is sent again to this
    // thread and is delivered with the restored disposition once this handler returns.
    restoreHandlers(!written);
    // tgkill aims at this thread alone, where kill could deliver to any thread. Without SA_NODEFER
    // the signal stays blocked until this handler returns.
    syscall(SYS_tgkill, getpid(), self, sig);
}

} // namespace

namespace {
// The alternate stack of a thread of the client's, taken back when the thread ends.
class ThreadAltStack
{
public:
    // Heap memory taken when the thread first reaches prepareThread; mInstalled records whether
    // sigaltstack accepted it, so the destructor disables only what it set.
    ThreadAltStack() : mMemory(new char[kAltStackSize])
    {
        stack_t stack = {};
        stack.ss_sp = mMemory;
        stack.ss_size = kAltStackSize;
        mInstalled = sigaltstack(&stack, nullptr) == 0;
    }
    // The stack is disabled before its memory is freed, so the thread never keeps a stack that
    // points at freed memory.
    ~ThreadAltStack()
    {
        if (mInstalled) {
            stack_t off = {};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        delete[] mMemory;
    }
    ThreadAltStack(const ThreadAltStack &) = delete;
    ThreadAltStack &operator=(const ThreadAltStack &) = delete;

private:
    char *mMemory;
    bool mInstalled = false;
};
} // namespace

// Returns early when the thread already has an enabled alternate stack; otherwise the thread_local
// is built once per thread and destroyed at that thread's exit.
void VaruCrashHandler::prepareThread()
{
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // this thread has one already
    thread_local ThreadAltStack stack;
}

VaruCrashHandler::VaruCrashHandler(const QString &dumpFolder)
{
    bool expected = false;
    if (!gInstalled.compare_exchange_strong(expected, true))
        return;

    const QByteArray folder = dumpFolder.toLocal8Bit();
    // The pipes are created with O_CLOEXEC, so started child processes do not inherit them.
    if (static_cast<size_t>(folder.size()) + 64 >= kPathSize || pipe2(gRequestPipe, O_CLOEXEC) != 0
        || pipe2(gReplyPipe, O_CLOEXEC) != 0) {
        gInstalled = false;
        return;
    }
    // Copies size + 1 bytes to take the terminating zero that QByteArray keeps after its data.
    memcpy(gDumpFolder, folder.constData(), static_cast<size_t>(folder.size()) + 1);
    prepareNextDumpPath();

    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void *warmUp[2];
    backtrace(warmUp, 2);

    // The dump thread blocks every signal so that none of the fatal ones lands there.
    sigset_t all, previousMask;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so every signal is blocked just for the
    // pthread_create call and then restored.
    pthread_sigmask(SIG_SETMASK, &all, &previousMask);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kDumpThreadStackSize);
    // Detached: it is never joined and runs until its pipe read fails.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, dumpThreadMain, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (!started) {
        gInstalled = false;
        return;
    }
    // The name shows in the dump's Threads section through /proc/self/task/<tid>/comm.
    pthread_setname_np(thread, "crash-dump");

    // An alternate stack for the installing thread, so that a stack overflow there is
    // still reported. Other threads' handlers run on their own stacks.
    static char altStack[kAltStackSize];
    stack_t stack = {};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof(altStack);
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK runs the handler on the thread's alternate stack when one is enabled; an empty
    // sa_mask blocks only the signal itself.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaction(sig, &action, &gPreviousActions[sig]);
}
