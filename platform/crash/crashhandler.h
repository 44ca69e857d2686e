#pragma once

#include <QString>

// The in-process crash handler: a fatal signal on any thread has a dedicated dump thread
// write a crash report "<uuid>.dmp" into the dump folder (the signal, the faulting
// address, the crashing thread's stack trace, the threads and the loaded modules), after
// which the process dies by that signal. When no report can be written, the handlers that
// were installed before take over. Only the first handler object of a process installs.
class VaruCrashHandler
{
public:
    explicit VaruCrashHandler(const QString &dumpFolder);
    ~VaruCrashHandler() = default;
    VaruCrashHandler(const VaruCrashHandler &) = delete;
    VaruCrashHandler &operator=(const VaruCrashHandler &) = delete;

    // Gives the calling thread an alternate signal stack of its own, so that a stack
    // overflow on it is still reported (a handler cannot run on the stack that overflowed);
    // it is freed when the thread ends. Every thread the client starts itself calls this
    // first: the job threads and the channel writers. Threads that Qt and its modules start
    // (the network thread, QtWebEngine's, the file dialog's helpers) cannot be reached: an
    // overflow there still ends the process without a report.
    static void prepareThread();
};
