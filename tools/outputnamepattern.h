#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// A pattern for the names of channel APKs, such as "{name}_{alias}_{versionName}.apk": each
// variable in braces is replaced by its value, made fit for a file name ('/', '\\', ':', '*',
// '?', '"', '<', '>', '|' and controls become '_'). The variables: name (the input's file name
// without ".apk"), channel, alias (the channel's alias, or the channel when it has none),
// versionName, versionCode, package, minSdk, and signed ("signed" or "unsigned"). A name
// that does not end in ".apk" gets it.
class VaruOutputNamePattern
{
public:
    static QStringList variables();
    // Whether the pattern can name files: every variable known, braces closed, no folder
    // separator, at least one variable. why names what is wrong.
    static bool check(const QString &pattern, QString *why);
    // The file name for these values (by variable name); check the pattern first.
    static QString expand(const QString &pattern, const QHash<QString, QString> &values);
    // text with the characters file systems refuse or that would leave the folder as '_'.
    static QString fileNamePart(const QString &text);
};
