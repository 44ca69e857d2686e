/*
 * Runs one background thread that turns the latest content handed in into a document and writes it
 * under the shared lock file. write() replaces any pending content and wakes the thread. run()
 * takes that content, writes it with the mutex released, records the result, wakes wait() and
 * emits sigTried. A failed write is kept and retried after mRetryDelayMs unless newer content
 * comes first. The loop writes any pending content before it honours mStop.
 */
#include "storewriter.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
// As long as another client may hold the file's lock while it writes.
constexpr int kLockWaitMs = 30000;
} // namespace

VaruStoreWriter::VaruStoreWriter(const QString &fileName, QObject *parent)
    : QObject(parent), mFileName(fileName)
{
    // mThread is declared last, so every other member is constructed before run() touches it.
    mThread = std::thread([this] { run(); });
}

VaruStoreWriter::~VaruStoreWriter()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
}

quint64 VaruStoreWriter::write(VaruStoreContent content)
{
    quint64 generation;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending = std::move(content);
        // Generations start at 1, which leaves 0 to mean that nothing was handed in. Any failed
        // content waiting for a retry is dropped, because this content replaces it.
        generation = mPendingGeneration = ++mGeneration;
        mFailed.reset();
    }
    mWake.notify_all();
    return generation;
}

VaruStoreWriter::Result VaruStoreWriter::wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [this] { return !mPending && !mBusy; });
    return mLast;
}

void VaruStoreWriter::setRetryDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRetryDelayMs = ms;
}

void VaruStoreWriter::run()
{
#ifdef Q_OS_LINUX
    // Background work: on a busy machine the window's thread gets the processor first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        if (mPending) {
            VaruStoreContent content = std::move(*mPending);
            const quint64 generation = mPendingGeneration;
            mPending.reset();
            mBusy = true;
            // Building and writing run unlocked so write() can queue newer content meanwhile.
            // mBusy stops wait() from returning during the write.
            lock.unlock();
            const QString error = writeFile(mDocument.build(content));
            lock.lock();
            mBusy = false;
            mLast = Result{generation, error.isEmpty(), error};
            // A failure is kept for a retry only when no newer content arrived during the write.
            // Otherwise the newer content is written next instead.
            if (!error.isEmpty() && !mPending) {
                mFailed = std::move(content);
                mRetryAt
                    = std::chrono::steady_clock::now() + std::chrono::milliseconds(mRetryDelayMs);
            }
            mIdle.notify_all();
            // The signal is emitted with the mutex released, so a directly connected slot can call
            // write() without deadlocking.
            lock.unlock();
            emit sigTried(generation, error.isEmpty(), error);
            lock.lock();
            continue;
        }
        if (mStop)
            return;
        if (mFailed) {
            // write() or the destructor may wake this early. The retry happens only on a real
            // timeout with nothing newer and no stop, and it reuses the failed try's generation.
            if (mWake.wait_until(lock, mRetryAt) == std::cv_status::timeout && mFailed && !mPending
                && !mStop) {
                mPending = std::move(mFailed);
                mFailed.reset();
                mPendingGeneration = mLast.generation;
            }
        } else {
            mWake.wait(lock);
        }
    }
}

QString VaruStoreWriter::writeFile(const QByteArray &bytes) const
{
    QDir().mkpath(QFileInfo(mFileName).absolutePath());
    // Other clients of the same account take this lock before they write the file.
    QLockFile lock(mFileName + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return QStringLiteral("the lock %1.lock is held").arg(mFileName);
    QSaveFile file(mFileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The file holds passwords: the mode set here is the one the renamed file keeps.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return QString();
}
