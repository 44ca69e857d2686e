#pragma once

#include "apk/sign/apkerror.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class VaruZipReader;

// The signing-block channel entries an input carries, taken over into an APK made from it
// (signed anew, so with a block of its own): each entry's ID and value as they are, the
// block re-padded.
class VaruChannelBlockCarry
{
public:
    using Entries = QList<QPair<quint32, QByteArray>>;

    // The channel entries of zip's signing block, in the order of the block formats.
    static Entries entriesOf(const VaruZipReader &zip);
    // The same of the APK at path; empty when it cannot be read or has none.
    static Entries entriesOf(const QString &path);
    // Their formats' names ("block-json").
    static QStringList formatsOf(const Entries &entries);
    // Writes entries into the signing block of the signed APK at output, in place; the
    // output is verified again before it replaces itself.
    static VaruApkError addTo(const QString &output, const Entries &entries, QString *why);
};
