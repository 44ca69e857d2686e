/*
 * Reads small input files whole through a POSIX descriptor. openRegular() refuses anything but a
 * regular file before any read. read() fills a buffer that grows to at most one byte past the
 * limit, and sizeText() words that limit for the messages.
 */
#include "boundedread.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString VaruBoundedRead::sizeText(qint64 bytes)
{
    // Only exact multiples take a unit: 65536 gives "64 KiB", while 1536 stays "1536 bytes".
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

int VaruBoundedRead::openRegular(
    const QString &path, struct stat *status, Result *result, QString *why)
{
    // Not blocking: opening a FIFO waits for a writer otherwise.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *why = QStringLiteral("cannot open %1: %2")
                   .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        *result = Result::CannotOpen;
        return -1;
    }
    if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
        *why = QStringLiteral("%1 is not a regular file").arg(path);
        *result = Result::NotRegular;
        ::close(fd);
        return -1;
    }
    *result = Result::Ok;
    return fd;
}

VaruBoundedRead::Result VaruBoundedRead::read(
    const QString &path, qint64 limit, const QString &what, QByteArray *bytes, QString *why)
{
    bytes->clear();
    struct stat status { };
    Result result = Result::Ok;
    const int fd = openRegular(path, &status, &result, why);
    if (fd < 0)
        return result;
    // One byte more than allowed tells a file that is too large, whatever its size said.
    bytes->resize(static_cast<int>(qMin<qint64>(limit + 1, qMax<qint64>(status.st_size, 0) + 1)));
    qint64 got = 0;
    while (result == Result::Ok) {
        // A full buffer ends the loop once it holds more than the limit; otherwise it grows, so a
        // file that grew after fstat, or reported size 0, is still read whole. For example, with a
        // limit of 1000 and a reported size of 100, the 101-byte buffer fills and grows to 1001.
        if (got == bytes->size()) {
            if (got > limit)
                break;
            bytes->resize(static_cast<int>(qMin<qint64>(limit + 1, got * 2 + 1024)));
        }
        const ssize_t n = ::read(fd, bytes->data() + got, static_cast<size_t>(bytes->size() - got));
        // A read cut short by a signal is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = QStringLiteral("cannot read %1: %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            result = Result::CannotOpen;
        } else if (n == 0) {
            break;
        }
        // A failed read adds nothing, and the changed result ends the loop.
        got += qMax<ssize_t>(n, 0);
    }
    bytes->resize(static_cast<int>(got));
    // Only a buffer holding limit + 1 bytes shows that the file is too large.
    if (result == Result::Ok && got > limit) {
        *why = QStringLiteral("%1 is larger than %2, the most %3 may hold")
                   .arg(path, sizeText(limit), what);
        result = Result::TooLarge;
    }
    ::close(fd);
    if (result != Result::Ok) {
        bytes->fill('\0'); // it may have been a secret
        bytes->clear();
    }
    return result;
}
