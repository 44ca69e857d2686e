#pragma once

#include <QString>

// The writable per-user application-data folder: the log file and crash dumps go there.
QString appDataFolder();

// The two high-DPI attributes; call before the QApplication exists.
void setApplicationAttributes();
// The application font every widget inherits: 16 pixels of "Microsoft YaHei".
void installApplicationFont();
// Qt's own texts (standard dialogs, buttons) and the embedded browser's pages in Chinese like
// the window: the system locale's when it is a Chinese one, Simplified Chinese otherwise (the
// default locale from now on). False when Qt's translations are not installed.
bool installQtTranslations();
// The window's language at start, "en" or "zh": the choice stored in languageFile, else
// the system's UI language (English for en_*, Chinese for any other, C and POSIX included).
QString startupLanguage(const QString &languageFile);
// Installs the window's texts in language: "en" loads the English translation and leaves
// Qt's own texts and the browser's pages English (en_US the default locale); any other keeps the
// Chinese source texts and installs Qt's Chinese ones (installQtTranslations). False when a
// translation cannot be loaded.
bool installTranslations(const QString &language);
// Configures the rolling log file in the data folder and writes the start banner.
// Returns the configurator's result; start-up goes on either way.
bool initLogging();
// Installs the crash handler that writes dumps into the data folder. Always true.
bool initCrashHandler();
// The connection settings stored in settingsFile: the service's address (unless
// VARU_SERVICE_URL names one), the CA file and the proxy (the system's when none is set:
// https_proxy, http_proxy and no_proxy). False, with the reason, when the file or one of
// them cannot be used; what can be used is applied all the same.
bool initNetwork(const QString &settingsFile, QString *why);
