#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Small pieces (headers) are gathered; larger ones go straight to the file.
constexpr int kBufferSize = 256 * 1024;
constexpr mode_t kMode = 0666; // less the process's umask, as any new file
// A name for the file on its way, in the output's folder: short, so that it fits wherever
// the output's own name does.
QString temporaryName(const QString &path)
{
    return QFileInfo(path).absolutePath()
        + QStringLiteral("/.varu-%1.tmp")
              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

VaruOutputFile::VaruOutputFile(const QString &path) : mPath(path) { }

VaruOutputFile::~VaruOutputFile()
{
    discard();
}

void VaruOutputFile::fail(const QString &what, int error)
{
    if (mOk) {
        mError = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
        mErrorNumber = error;
    }
    mOk = false;
}

bool VaruOutputFile::diskFull() const
{
#ifdef EDQUOT
    if (mErrorNumber == EDQUOT)
        return true;
#endif
    return mErrorNumber == ENOSPC || mErrorNumber == EFBIG;
}

void VaruOutputFile::discard()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    if (!mTemporary.isEmpty())
        QFile::remove(mTemporary);
    mTemporary.clear();
}

bool VaruOutputFile::open()
{
    const QByteArray folder = QFile::encodeName(QFileInfo(mPath).absolutePath());
#ifdef O_TMPFILE
    mFd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, kMode);
#endif
    if (mFd < 0) { // no unnamed files here: a temporary name beside the output
        for (int attempt = 0; attempt < 16 && mFd < 0; ++attempt) {
            mTemporary = temporaryName(mPath);
            mFd = ::open(QFile::encodeName(mTemporary).constData(),
                O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kMode);
            if (mFd < 0 && errno != EEXIST)
                break;
        }
        if (mFd < 0) {
            mTemporary.clear();
            fail(QStringLiteral("cannot create a file in %1").arg(QString::fromLocal8Bit(folder)),
                errno);
            return false;
        }
    }
    mBuffer.reserve(kBufferSize);
    return true;
}

bool VaruOutputFile::writeAll(const char *data, qint64 size)
{
    while (mOk && size > 0) {
        const ssize_t written = ::write(mFd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            fail(QStringLiteral("cannot write %1").arg(mPath), written < 0 ? errno : ENOSPC);
            break;
        }
        data += written;
        size -= written;
        mSize += written;
    }
    return mOk;
}

bool VaruOutputFile::flush()
{
    return mFd >= 0 && flushBuffer();
}

bool VaruOutputFile::flushBuffer()
{
    const bool ok = writeAll(mBuffer.constData(), mBuffer.size());
    mBuffer.clear();
    return ok;
}

bool VaruOutputFile::write(const char *data, qint64 size)
{
    if (!mOk || mFd < 0)
        return false;
    if (mBuffer.size() + size <= kBufferSize) {
        mBuffer.append(data, static_cast<int>(size));
        return true;
    }
    return flushBuffer() && writeAll(data, size);
}

bool VaruOutputFile::commit()
{
    if (mFd < 0 || !flushBuffer()) {
        discard();
        return false;
    }
    const QByteArray target = QFile::encodeName(mPath);
    if (mTemporary.isEmpty()) {
        // An unnamed file gets a temporary name first: a link cannot replace a file.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(mFd);
        for (int attempt = 0; attempt < 16 && mTemporary.isEmpty(); ++attempt) {
            const QString name = temporaryName(mPath);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(name).constData(),
                    AT_SYMLINK_FOLLOW)
                == 0)
                mTemporary = name;
            else if (errno != EEXIST)
                break;
        }
        if (mTemporary.isEmpty()) {
            fail(QStringLiteral("cannot name %1").arg(mPath), errno);
            discard();
            return false;
        }
    }
    if (::close(mFd) != 0) {
        mFd = -1;
        fail(QStringLiteral("cannot write %1").arg(mPath), errno);
        discard();
        return false;
    }
    mFd = -1;
    if (::rename(QFile::encodeName(mTemporary).constData(), target.constData()) != 0) {
        fail(QStringLiteral("cannot name %1").arg(mPath), errno);
        discard();
        return false;
    }
    mTemporary.clear();
    return true;
}
