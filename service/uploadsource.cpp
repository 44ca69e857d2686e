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
    return QIODevice::open(mode | Unbuffered);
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
    if (got == wanted && mFile.size() == mSize)
        return got;
    mChanged = true;
    emit sigSourceChanged();
    return -1;
}
