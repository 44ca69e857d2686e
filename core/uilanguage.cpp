/*
 * Stores the interface language as a small JSON object {"language": word}, where the word comes
 * from kStored indexed by Choice. decide() maps a choice to "en" or "zh".
 */
#include "uilanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const QString kLanguage = QStringLiteral("language");
// The stored words, in the order of the choices.
const char *const kStored[] = {"system", "zh", "en"};
constexpr qint64 kMaxFile = 4096;
} // namespace

QString VaruUiLanguage::defaultFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Varu/language.json"));
}

VaruUiLanguage::Choice VaruUiLanguage::load(const QString &file)
{
    QFile in(file);
    // The size is checked before the file is opened, so a file larger than kMaxFile is never read.
    if (in.size() > kMaxFile || !in.open(QIODevice::ReadOnly))
        return System;
    const QString stored
        = QJsonDocument::fromJson(in.read(kMaxFile)).object().value(kLanguage).toString();
    if (stored == QLatin1String(kStored[Chinese]))
        return Chinese;
    if (stored == QLatin1String(kStored[English]))
        return English;
    return System;
}

bool VaruUiLanguage::save(const QString &file, Choice choice, QString *why)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    QJsonObject object;
    // QSaveFile replaces the file only on commit(), so a failed save leaves the old choice in
    // place.
    object.insert(kLanguage, QLatin1String(kStored[choice]));
    if (!out.open(QIODevice::WriteOnly)
        || out.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) < 0 || !out.commit()) {
        *why = QStringLiteral("%1: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

QString VaruUiLanguage::decide(Choice choice, const QLocale &system)
{
    if (choice == English || (choice == System && system.language() == QLocale::English))
        return QStringLiteral("en");
    return QStringLiteral("zh");
}
