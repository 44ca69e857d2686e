#include "folderlock.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Held {
    int fd = -1;
    int count = 0;
};

std::mutex gLock;
QHash<QString, Held> gHeld; // by folder
bool gWait = true;
std::function<void(const QString &)> gOnWait;

// The temporaries of runs that were killed between writing an output and naming it.
void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name :
        dir.entryList({QStringLiteral(".varu-*.tmp")}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

} // namespace

void VaruFolderLock::setWaiting(bool wait, std::function<void(const QString &)> onWait)
{
    const std::lock_guard<std::mutex> lock(gLock);
    gWait = wait;
    gOnWait = std::move(onWait);
}

VaruFolderLock::Result VaruFolderLock::lock(const QString &folder, QString *why)
{
    unlock();
    const QString key = QDir(folder).canonicalPath();
    if (key.isEmpty()) {
        *why = QStringLiteral("the folder %1 does not exist").arg(folder);
        return Result::Failed;
    }
    const std::lock_guard<std::mutex> lock(gLock);
    Held &held = gHeld[key];
    if (held.count == 0) {
        const QByteArray path = QFile::encodeName(key + QStringLiteral("/.varu.lock"));
        // The lock file goes when its last holder lets it go: a lock taken on a file that was
        // removed meanwhile is taken again on the file now there.
        for (;;) {
            held.fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (held.fd < 0) {
                *why = QStringLiteral("cannot lock the folder %1: %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
                gHeld.remove(key);
                return Result::Failed;
            }
            int taken = ::flock(held.fd, LOCK_EX | LOCK_NB);
            if (taken != 0 && errno == EWOULDBLOCK && gWait) {
                if (gOnWait)
                    gOnWait(folder);
                while ((taken = ::flock(held.fd, LOCK_EX)) != 0 && errno == EINTR) { }
            }
            if (taken != 0) {
                const bool busy = errno == EWOULDBLOCK;
                *why = busy ? QStringLiteral("another run is writing into %1").arg(folder)
                            : QStringLiteral("cannot lock the folder %1: %2")
                                  .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
                ::close(held.fd);
                gHeld.remove(key);
                return busy ? Result::Busy : Result::Failed;
            }
            struct stat opened { };
            struct stat named { };
            if (::fstat(held.fd, &opened) == 0 && ::stat(path.constData(), &named) == 0
                && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
                break;
            ::close(held.fd);
        }
        removeLeftovers(key);
    }
    ++held.count;
    mFolder = key;
    return Result::Locked;
}

void VaruFolderLock::unlock()
{
    if (mFolder.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(gLock);
    const auto it = gHeld.find(mFolder);
    if (it != gHeld.end() && --it->count == 0) {
        // Removed while still held, so that no run takes a lock on a file about to go.
        ::unlink(QFile::encodeName(mFolder + QStringLiteral("/.varu.lock")).constData());
        ::close(it->fd); // lets the lock go
        gHeld.erase(it);
    }
    mFolder.clear();
}
