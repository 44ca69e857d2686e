/*
 * Base job thread; endThread releases OpenSSL's per-thread state.
 */
#include "taskthread.h"

#include <openssl/crypto.h>

namespace Task {

Thread::Thread() : QThread(nullptr) { }

void Thread::run() { }

void Thread::endThread()
{
    OPENSSL_thread_stop();
}

} // namespace Task
