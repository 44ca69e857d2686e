#pragma once

#include <QString>

#include <sys/stat.h>

// A regular file mapped read-only, to be read in place by any number of threads. Another
// program may shorten or rewrite the file meanwhile: a read past its new end then sees
// zeros instead of ending the process (SIGBUS), and changed() answers true, as it does once
// the file's size or modification time are not what they were when it was opened. Whoever
// reads asks changed() before trusting what was read.
class VaruMappedFile
{
public:
    VaruMappedFile() = default;
    ~VaruMappedFile();
    VaruMappedFile(const VaruMappedFile &) = delete;
    VaruMappedFile &operator=(const VaruMappedFile &) = delete;

    enum class Result { Ok, CannotOpen, NotRegular, Empty, CannotMap };
    // why receives a sentence for the log when the result is not Result::Ok. A file that is not a
    // regular file (a FIFO, a device, a folder) is refused without reading it.
    Result open(const QString &path, QString *why);
    void close();

    const uchar *data() const { return mData; }
    qint64 size() const { return mSize; }
    bool changed() const;

private:
    int mFd = -1;
    const uchar *mData = nullptr;
    qint64 mSize = 0;
    int mSlot = -1; // in the table the SIGBUS handler looks in
    struct stat mOpened { };
};
