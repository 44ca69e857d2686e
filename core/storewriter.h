#pragma once

#include "storecontent.h"
#include "storedocument.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Writes one settings file on a thread of its own, so that building and writing a long
// record list never holds up the window. The latest content handed in wins; the file is
// replaced whole (written aside, then renamed over the old one) under the lock file other
// clients take, and it is its owner's alone. A write that fails is tried again after a
// while, until it succeeds or newer content comes.
class VaruStoreWriter : public QObject
{
    Q_OBJECT

public:
    struct Result {
        quint64 generation = 0; // of the content written or tried; 0: nothing handed in yet
        bool written = true;
        QString error;
    };

    explicit VaruStoreWriter(const QString &fileName, QObject *parent = nullptr);
    // Writes what was handed in and not written yet, then ends the thread.
    ~VaruStoreWriter() override;

    // Hands in the file's next content; returns at once with its generation.
    quint64 write(VaruStoreContent content);
    // Waits until everything handed in has been tried; the last try's result.
    Result wait();
    void setRetryDelayMs(int ms);

signals:
    // A try ended (emitted on the writer's thread).
    void sigTried(quint64 generation, bool written, const QString &error);

private:
    void run();
    QString writeFile(const QByteArray &bytes) const;

    const QString mFileName;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::optional<VaruStoreContent> mPending;
    quint64 mPendingGeneration = 0;
    quint64 mGeneration = 0;
    bool mBusy = false;
    bool mStop = false;
    // The content whose write failed, tried again at mRetryAt unless newer content comes.
    std::optional<VaruStoreContent> mFailed;
    std::chrono::steady_clock::time_point mRetryAt;
    int mRetryDelayMs = 2000;
    Result mLast;
    // The writer thread's own: the pieces of the last document built.
    VaruStoreDocument mDocument;
    std::thread mThread;
};
