#include "uploadsource.h"

VaruUploadSource::VaruUploadSource(const QString &path, QObject *parent)
    : QIODevice(parent), mFile(path)
{ }

bool VaruUploadSource::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !mFile.open(QIODevice::ReadOnly))
        return false;
    mSize = mFile.size();
    mChanged = false;
    mHandedOut = false;
    return QIODevice::open(mode | Unbuffered);
}

bool VaruUploadSource::reset()
{
    // The network layer rewinds the body to send it again when a connection closes before
    // the answer. It would do so twice more, and on its last try a service that closes the
    // connection while the body is still being written (after an answer that is not HTTP)
    // makes Qt's HTTP thread use the finished reply (Qt 5.15): the upload ends at the first
    // closed connection instead, and the task's own retries decide what follows.
    if (mHandedOut)
        return false;
    return QIODevice::reset();
}

void VaruUploadSource::close()
{
    mFile.close();
    QIODevice::close();
}

qint64 VaruUploadSource::readData(char *data, qint64 maxSize)
{
    const qint64 wanted = qMin(maxSize, mSize - pos());
    if (mChanged)
        return -1;
    if (wanted <= 0)
        return 0;
    const qint64 got
        = mFile.pos() == pos() || mFile.seek(pos()) ? mFile.read(data, wanted) : qint64(-1);
    if (got == wanted && mFile.size() == mSize) {
        mHandedOut = true;
        return got;
    }
    mChanged = true;
    emit sigSourceChanged();
    return -1;
}
