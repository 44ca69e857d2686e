#pragma once

#include <QByteArray>
#include <QString>

struct stat;

// Reads a small input file whole: only a regular file (a FIFO, a device or a folder is
// refused without being read, so that nothing waits for a writer or reads without end) of
// at most limit bytes.
class VaruBoundedRead
{
public:
    enum class Result { Ok, CannotOpen, NotRegular, TooLarge };

    // what names the kind of file in the message ("a channel list"); why receives a sentence
    // when the result is not Result::Ok.
    static Result read(
        const QString &path, qint64 limit, const QString &what, QByteArray *bytes, QString *why);
    // "64 MiB", "4 KiB"
    static QString sizeText(qint64 bytes);
    // Opens path for reading only when it is a regular file, without waiting on a FIFO:
    // the descriptor and its status, or -1 with *result (Result::CannotOpen, Result::NotRegular)
    // and why.
    static int openRegular(const QString &path, struct stat *status, Result *result, QString *why);
};
