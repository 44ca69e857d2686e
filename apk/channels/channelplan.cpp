/*
 * Reads a channel plan: comments are stripped from the JSON text, the text is parsed, its shape is
 * checked, and each channelInfoList item becomes an Entry whose extras combine the defaults with
 * its own values. readFile caps the file size and removes a leading UTF-8 byte order mark before
 * calling parse. parse stops at the first bad item, with why naming it.
 */
#include "channelplan.h"

#include "apk/io/boundedread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The object's values, all of which must be strings; false naming the first that is not.
bool stringsOf(
    const QJsonValue &value, const QString &where, QMap<QString, QString> *out, QString *why)
{
    out->clear();
    // A missing or null value counts as no key-values.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isObject()) {
        *why = QStringLiteral("%1 is not an object").arg(where);
        return false;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString()) {
            *why = QStringLiteral("%1: the value of \"%2\" is not a string").arg(where, it.key());
            return false;
        }
        out->insert(it.key(), it.value().toString());
    }
    return true;
}

} // namespace

QByteArray VaruChannelPlan::withoutComments(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    bool inString = false;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // next is '\0' at the last byte, so a lone trailing '/' is copied as it is.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (inString) {
            out += c;
            // A backslash copies the following byte along with it, so an escaped quote does not
            // end the string.
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '/' && next == '/') {
            // Stops at the newline, which is written once below: "1, // x\n2" becomes "1, \n2". A
            // comment at the very end gets a newline too.
            while (i < text.size() && text[i] != '\n')
                ++i;
            out += '\n';
        } else if (c == '/' && next == '*') {
            const int end = text.indexOf("*/", i + 2);
            // A comment keeps its line breaks, so that JSON errors name the right line.
            const QByteArray comment = text.mid(i, end < 0 ? -1 : end + 2 - i);
            out += QByteArray(comment.count('\n'), '\n') + ' ';
            i = end < 0 ? text.size() : end + 1;
        } else {
            // Only a quote outside a string opens one, so comment marks inside strings are kept.
            inString = c == '"';
            out += c;
        }
    }
    return out;
}

VaruChannelPlan::Result VaruChannelPlan::readFile(
    const QString &path, QList<Entry> *entries, QString *why)
{
    entries->clear();
    QByteArray bytes;
    if (VaruBoundedRead::read(path, kMaxFile, QStringLiteral("a channel plan"), &bytes, why)
        != VaruBoundedRead::Result::Ok)
        return Result::CannotRead;
    // A leading UTF-8 byte order mark is removed before parsing.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString reason;
    const Result result = parse(bytes, entries, &reason);
    if (result != Result::Ok)
        *why = QStringLiteral("the channel plan %1: %2").arg(path, reason);
    return result;
}

VaruChannelPlan::Result VaruChannelPlan::parse(
    const QByteArray &text, QList<Entry> *entries, QString *why)
{
    entries->clear();
    QJsonParseError error;
    // error.offset counts bytes of the stripped text, which may be shorter than the file.
    const QJsonDocument document = QJsonDocument::fromJson(withoutComments(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *why = error.error != QJsonParseError::NoError
            ? QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset)
            : QStringLiteral("not a JSON object");
        return Result::BadJson;
    }
    const QJsonObject plan = document.object();
    QMap<QString, QString> defaults;
    if (!stringsOf(plan.value(QStringLiteral("defaultExtraInfo")),
            QStringLiteral("defaultExtraInfo"), &defaults, why))
        return Result::BadShape;
    const QString strategy
        = plan.value(QStringLiteral("defaultExtraInfoStrategy")).toString(QStringLiteral("ifNone"));
    if (strategy != QLatin1String("ifNone") && strategy != QLatin1String("always")) {
        *why = QStringLiteral("defaultExtraInfoStrategy is \"%1\", not \"ifNone\" or \"always\"")
                   .arg(strategy);
        return Result::BadShape;
    }
    const QJsonValue list = plan.value(QStringLiteral("channelInfoList"));
    if (!list.isArray() || list.toArray().isEmpty()) {
        *why = QStringLiteral("channelInfoList is missing, empty or not a list");
        return Result::BadShape;
    }
    const QJsonArray items = list.toArray();
    for (int i = 0; i < items.size(); ++i) {
        const QString where = QStringLiteral("channelInfoList[%1]").arg(i);
        // An item that is not an object becomes an empty object, which then fails the channel
        // check.
        const QJsonObject item = items[i].toObject();
        const QJsonValue channel = item.value(QStringLiteral("channel"));
        const QJsonValue alias = item.value(QStringLiteral("alias"));
        // The channel must have text after trimming; alias may be absent, but not null or a
        // number.
        if (!channel.isString() || channel.toString().trimmed().isEmpty()
            || !(alias.isUndefined() || alias.isString())) {
            *why = QStringLiteral("%1 needs a channel (and an alias, when given) as text")
                       .arg(where);
            return Result::BadShape;
        }
        Entry entry;
        entry.values.channel = channel.toString().trimmed();
        entry.alias = alias.toString().trimmed();
        QMap<QString, QString> own;
        if (!stringsOf(item.value(QStringLiteral("extraInfo")),
                where + QStringLiteral(".extraInfo"), &own, why))
            return Result::BadShape;
        // A value that is not a boolean counts as false.
        const bool exclude = item.value(QStringLiteral("excludeDefaultExtraInfo")).toBool(false);
        // With defaults {a:1,b:2} and own {b:3}: "ifNone" gives {b:3}; "always" gives {a:1,b:3};
        // excludeDefaultExtraInfo gives {b:3} either way.
        if (!exclude && (strategy == QLatin1String("always") || own.isEmpty()))
            entry.values.extras = defaults;
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            entry.values.extras.insert(it.key(), it.value());
        entries->append(entry);
    }
    return Result::Ok;
}
