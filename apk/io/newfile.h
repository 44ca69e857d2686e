#pragma once

#include <QByteArray>
#include <QString>

// A new file written whole, never over a file of that name, forced to disk with its name.
// It is written without a name in its folder where the system can (Linux's O_TMPFILE), so a
// process killed or a disk filling up on the way leaves nothing; elsewhere through a hidden
// temporary beside it (".varu-XXXXXXXX.tmp"). Such temporaries that a killed run left are
// removed by the next write into that folder once they are an hour old.
class VaruNewFile
{
public:
    enum class Result { Ok, Exists, CannotWrite };

    // mode: the file's permissions (0600 for a keystore). reason receives a sentence when the
    // result is not Ok.
    static Result write(const QString &path, const QByteArray &bytes, int mode, QString *reason);
};
