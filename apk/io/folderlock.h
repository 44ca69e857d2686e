#pragma once

#include <QString>

#include <functional>

// An advisory lock on an output folder ("<folder>/.varu.lock", flock) held while outputs are
// written into it: runs of other processes that write into the same folder take turns, a
// second one waiting (or, when told not to wait, failing at once). Runs within one process
// share the process's lock. The first run of a process to take it removes the temporaries
// (".varu-*.tmp") that runs killed before they could name their outputs left behind: no run
// that is alive holds one then.
class VaruFolderLock
{
public:
    enum class Result { Locked, Busy, Failed };

    VaruFolderLock() = default;
    ~VaruFolderLock() { unlock(); }
    VaruFolderLock(const VaruFolderLock &) = delete;
    VaruFolderLock &operator=(const VaruFolderLock &) = delete;

    // why receives a sentence when the result is not Result::Locked.
    Result lock(const QString &folder, QString *why);
    void unlock();

    // For the whole process: whether a run waits for another that holds the folder, and what
    // it says before it waits (the folder is given).
    static void setWaiting(bool wait, std::function<void(const QString &)> onWait = nullptr);

private:
    QString mFolder;
};
