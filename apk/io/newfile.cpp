/*
 * Writes bytes as a new file and never replaces an existing one. The bytes go first into an
 * unnamed file (O_TMPFILE, where the platform and folder allow it) or else into a hidden temporary
 * with a random name. They are synced, then given the final name by a hard link, or by a rename
 * that does not replace on a file system without links; either fails with EEXIST when the name is
 * taken. The folder is synced afterwards, so on Result::Ok both content and name have reached the
 * disk. Each call first sweeps old temporaries from the folder.
 */
#include "newfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kStaleAfterSeconds = 3600;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Loops until every byte is out and retries on EINTR. A write of zero bytes counts as a failure,
// so the loop cannot spin without end.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

void syncFolder(const QString &folder)
{
    const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

// Temporaries an earlier run left when it was killed between making and naming one: the
// current user's, untouched for an hour.
void removeStale(const QString &folder)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kStaleAfterSeconds);
    const QFileInfoList found = QDir(folder).entryInfoList(
        {QStringLiteral(".varu-*.tmp")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &file : found) {
        // Only the current user's files unchanged for over an hour are removed, so a recently
        // written temporary, such as one a live run is still filling, is left alone.
        if (file.ownerId() == ::getuid() && file.lastModified().toUTC() < before)
            QFile::remove(file.absoluteFilePath());
    }
}

} // namespace

VaruNewFile::Result VaruNewFile::write(
    const QString &path, const QByteArray &bytes, int mode, QString *reason)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray to = QFile::encodeName(path);
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
        static_cast<mode_t>(mode));
#endif
    QString temporary; // when the folder takes no unnamed file
    removeStale(folder);
    if (fd < 0) {
        // Tries up to 16 random eight-digit hex names. A name already taken (EEXIST) leads to
        // another try, and any other error stops at once.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            temporary = folder
                + QStringLiteral("/.varu-%1.tmp")
                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            fd = ::open(QFile::encodeName(temporary).constData(),
                O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (fd < 0) {
        *reason = QStringLiteral("cannot create a file in %1: %2").arg(folder, errorText(errno));
        return Result::CannotWrite;
    }
    const QByteArray from = QFile::encodeName(temporary);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved at once, because the calls that follow change errno.
    const int writeError = errno;
    // A link never replaces a file: the name is taken only when it is free.
    int named = -1;
    if (written && temporary.isEmpty()) {
        // The unnamed file gets its name through its /proc link. Like link, linkat fails with
        // EEXIST rather than replace a file.
        const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
        named = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW);
    } else if (written) {
        named = ::link(from.constData(), to.constData());
#ifdef RENAME_NOREPLACE
        // A file system without hard links may still rename without replacing.
        if (named != 0 && (errno == EPERM || errno == ENOTSUP || errno == ENOSYS))
            named = ::renameat2(
                AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
#endif
    }
    const int nameError = errno;
    // The temporary name goes in every case; after a link, the final name still holds the data.
    if (!temporary.isEmpty())
        ::unlink(from.constData()); // after a rename there is nothing left to remove
    const bool closed = ::close(fd) == 0;
    if (!written) {
        *reason = QStringLiteral("cannot write %1: %2").arg(path, errorText(writeError));
        return Result::CannotWrite;
    }
    if (named != 0) {
        *reason = nameError == EEXIST
            ? QStringLiteral("%1 exists already; it is left as it was").arg(path)
            : QStringLiteral("cannot name %1: %2").arg(path, errorText(nameError));
        return nameError == EEXIST ? Result::Exists : Result::CannotWrite;
    }
    // The new name itself reaches the disk before the file is reported made.
    syncFolder(folder);
    // A close that fails after naming takes the new name away again, so a reported failure never
    // leaves the new file in place.
    if (!closed) {
        ::unlink(to.constData());
        *reason = QStringLiteral("cannot write %1: %2").arg(path, errorText(errno));
        return Result::CannotWrite;
    }
    return Result::Ok;
}
