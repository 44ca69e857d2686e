#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Reads and rewrites Android's compiled XML (the binary AndroidManifest.xml): finds a
// string in the string pool and gives every <meta-data> element named by a key a new
// android:value. Every offset and size read from the input is checked; a manifest that
// is malformed, or whose pool carries styles that would need adjusting, is refused.
class VaruBinaryXml
{
public:
    // Result::TextTooLong: more than a UTF-8 pool's 32767 characters or bytes.
    enum class Result { Ok = 0, Malformed = -1, TextTooLong = -5, KeyMissing = -7 };

    // The strings of the manifest's pool; false when the manifest is malformed.
    static bool poolStrings(const QByteArray &manifest, QStringList *strings, bool *utf8 = nullptr);
    // Result::Ok when the key is a string of the pool, Result::KeyMissing when not,
    // Result::Malformed otherwise.
    static Result findKey(const QByteArray &manifest, const QString &key);
    // The manifest with the channel as the value of each <meta-data> named key: a channel
    // of decimal digits that fits a signed 32-bit integer as an integer, anything else as
    // a string appended to the pool. Result::KeyMissing when no <meta-data> named key has a value
    // to rewrite.
    static Result writeChannel(
        const QByteArray &manifest, const QString &key, const QString &channel, QByteArray *out);
    // Whether writeChannel writes the channel as an integer, and which.
    static bool integerValue(const QString &channel, int *value);
    // The minSdkVersion of <uses-sdk>: 1 when the manifest names none, a development
    // code name as the newest level; false when the manifest is malformed.
    static bool minSdkVersion(const QByteArray &manifest, int *level);
    // An attribute as the manifest holds it: its name (from the pool), the Android resource
    // id of that name when the resource map gives one, and its value as text (a number in
    // decimal, a boolean as true or false, a resource reference as @0x7f...).
    struct Attribute {
        QString name;
        bool hasResourceId = false;
        quint32 resourceId = 0;
        QString value;
        quint8 type = 0; // the typed value as stored
        quint32 data = 0;
    };
    // Answers whether the walk goes on.
    using ElementVisitor
        = std::function<bool(const QString &element, const QList<Attribute> &attributes)>;
    // Calls visit for every start element in document order until it answers false; false
    // when the manifest is malformed up to there.
    static bool forEachElement(const QByteArray &manifest, const ElementVisitor &visit);
    // The same walk with each element's depth: 0 for the root, 1 for its children.
    using NestedVisitor = std::function<bool(
        int depth, const QString &element, const QList<Attribute> &attributes)>;
    static bool forEachNestedElement(const QByteArray &manifest, const NestedVisitor &visit);

    // A pool entry for text: the length (one or two units), the text and its terminator,
    // padded to four bytes.
    static QByteArray encodeString(const QString &text, bool utf8);
};
