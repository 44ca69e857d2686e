/*
 * Lays out a settings file as one indented JSON object by joining one piece per member in key
 * order. Each piece comes from Qt's own JSON writer, so the joined bytes match a write of the
 * whole map. Record strings are quoted once and kept in mQuoted by md5. build() reuses a kept
 * quote while the form is unchanged, then replaces the cache with this call's records.
 */
#include "storedocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace {
const QByteArray kIndent("    ");
} // namespace

QByteArray VaruStoreDocument::quote(const QString &text)
{
    // ["..."]: the writer's own escaping, without the brackets.
    const QByteArray array
        = QJsonDocument(QJsonArray{QJsonValue(text)}).toJson(QJsonDocument::Compact);
    // For the text a"b the compact array is ["a\"b"]. Dropping its first and last byte leaves
    // "a\"b".
    return array.mid(1, array.size() - 2);
}

QByteArray VaruStoreDocument::member(const QString &key, const QVariant &value)
{
    // "{\n    <member>\n}\n"
    const QByteArray object = QJsonDocument(
        QJsonObject::fromVariantMap(
            {{key, value}})).toJson(QJsonDocument::Indented);
    // Skips the leading "{\n" and the four-space indent, and drops the trailing "\n}\n", which is
    // three bytes.
    const int start = 2 + kIndent.size();
    return object.mid(start, object.size() - start - 3);
}

QByteArray VaruStoreDocument::build(const VaruStoreContent &content)
{
    // The members in the order of their keys, as the JSON object keeps them; a record's key
    // takes the place of a setting of the same name.
    QMap<QString, QByteArray> members;
    for (auto it = content.settings.cbegin(); it != content.settings.cend(); ++it)
        members.insert(it.key(), member(it.key(), it.value()));
    QHash<QString, Quoted> quoted;
    if (content.withRecords) {
        // The changes are applied to a copy, so the content handed in is left as it was.
        QMap<QString, QString> records = content.records;
        for (auto it = content.changes.cbegin(); it != content.changes.cend(); ++it) {
            if (it.value().isNull())
                records.remove(it.key());
            else
                records.insert(it.key(), it.value());
        }
        const QString size = QStringLiteral("records/size");
        members.insert(size, member(size, int(records.size())));
        quoted.reserve(records.size());
        int i = 0;
        for (auto it = records.cbegin(); it != records.cend(); ++it, ++i) {
            const QString &md5 = it.key();
            const QString &form = it.value();
            Quoted entry = mQuoted.value(md5);
            // Quotes again only when the md5 is new (a default Quoted has a null formText) or when
            // its form differs from the cached one.
            if (entry.formText.isNull() || entry.form != form)
                entry = Quoted{form, quote(form), quote(md5)};
            // The array's keys are plain ASCII: written as they are.
            const QString prefix = QStringLiteral("records/%1/").arg(i + 1);
            const QString md5Key = prefix + QStringLiteral("md5");
            const QString formKey = prefix + QStringLiteral("content");
            // Members are ordered by key as strings, so "records/10/md5" sorts before
            // "records/2/md5", the same order the JSON object keeps its keys in.
            members.insert(md5Key, '"' + md5Key.toLatin1() + "\": " + entry.md5Text);
            members.insert(formKey, '"' + formKey.toLatin1() + "\": " + entry.formText);
            quoted.insert(md5, entry);
        }
    }
    // Replacing the whole cache drops the quotes of records that are no longer present.
    mQuoted = quoted;

    // 4 covers "{\n" and "}\n". Each member adds its indent and two bytes, for ",\n" or the final
    // "\n".
    int total = 4;
    for (const QByteArray &text : members)
        total += text.size() + kIndent.size() + 2;
    QByteArray bytes;
    bytes.reserve(total);
    bytes += "{\n";
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (it != members.cbegin())
            bytes += ",\n";
        bytes += kIndent;
        bytes += it.value();
    }
    if (!members.isEmpty())
        bytes += '\n';
    bytes += "}\n";
    return bytes;
}
