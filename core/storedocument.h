#pragma once

#include "storecontent.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// A settings file's bytes, as every client has written them: the settings and the records as
// one indented JSON object, the array flattened into "records/size" and 1-based
// "records/<i>/md5" and "records/<i>/content", byte for byte as the JSON writer lays out the
// whole map. Made for a writer that saves the same records again and again: each record's
// quoted form is kept from one build to the next, so that a save after a change to a few
// records quotes only those, and the document is joined from pieces rather than built as one
// JSON object.
class VaruStoreDocument
{
public:
    QByteArray build(const VaruStoreContent &content);

private:
    // A record's md5 and stored form as JSON strings, quotes included.
    struct Quoted {
        QString form;
        QByteArray formText;
        QByteArray md5Text;
    };
    // A string as the JSON writer writes it, quotes included.
    static QByteArray quote(const QString &text);
    // One member of the top-level object, without its indent, as the JSON writer lays out
    // key and value (a nested value indented below it).
    static QByteArray member(const QString &key, const QVariant &value);

    QHash<QString, Quoted> mQuoted; // by md5
};
