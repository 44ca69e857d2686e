#pragma once

#include <QByteArray>
#include <QString>

// A file that appears whole or not at all. It is written without a name in its folder
// (where the system can: Linux's O_TMPFILE; elsewhere a temporary file beside it) and takes
// its name when committed, replacing a file of that name; a process killed before leaves
// nothing. It is not forced to disk: what it holds can be made again, and outputs written
// by the dozen would otherwise wait for the disk one by one.
class VaruOutputFile
{
public:
    explicit VaruOutputFile(const QString &path);
    ~VaruOutputFile();
    VaruOutputFile(const VaruOutputFile &) = delete;
    VaruOutputFile &operator=(const VaruOutputFile &) = delete;

    bool open();
    // False once any write has failed; later writes do nothing.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Hands what was written to the file, so that it can be read back through descriptor()
    // (open for reading too) before it is committed.
    bool flush();
    int descriptor() const { return mFd; }
    // The bytes written to the file so far.
    qint64 size() const { return mSize; }
    // Gives the file its name; false (and no file under that name) when anything failed.
    bool commit();
    QString errorString() const { return mError; }
    // Whether a write failed for want of room: the disk or the user's quota is full, or the
    // file would pass the largest size allowed.
    bool diskFull() const;

private:
    bool flushBuffer();
    bool writeAll(const char *data, qint64 size);
    void fail(const QString &what, int error);
    void discard();

    QString mPath;
    QString mTemporary; // the named temporary, where there is one
    int mFd = -1;
    qint64 mSize = 0;
    bool mOk = true;
    QByteArray mBuffer;
    QString mError;
    int mErrorNumber = 0;
};
