#pragma once

#include <QThread>

namespace Task {

// Base of the job threads: a QThread of its own kind whose body does nothing; the job
// threads override the body with their work.
class Thread : public QThread
{
    Q_OBJECT

public:
    Thread();

protected:
    void run() override;
    // Lets go of what the libraries keep for the calling thread (OpenSSL's error queue and
    // caches): a job's thread may still be ending when the process does.
    static void endThread();
};

} // namespace Task
