#pragma once

#include <QLocale>
#include <QString>

// The window's language as chosen on the settings page: this machine's user's, whoever
// signs in, since the sign-in page shows it too. Kept in a small file of its own beside
// the connection settings; it takes effect at the next start.
class VaruUiLanguage
{
public:
    enum Choice { System = 0, Chinese = 1, English = 2 };

    // "language.json" in the user's Varu settings folder.
    static QString defaultFile();
    // The stored choice; System when the file is missing or cannot be used.
    static Choice load(const QString &file);
    // Writes the choice in place of the file; false and the reason when that fails.
    static bool save(const QString &file, Choice choice, QString *why);
    // The language the window shows, "en" or "zh": the choice, or for System the system's
    // language (English when it is English; Chinese for any other, the C locale included).
    static QString decide(Choice choice, const QLocale &system);
};
