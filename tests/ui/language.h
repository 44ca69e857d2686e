#pragma once

#include "app/startup.h"

#include <QCoreApplication>
#include <QTranslator>

namespace VaruUiTest {

// The window's texts in language ("zh" or "en") from now on, as the program installs them at
// start; an earlier test's translation is taken away first. An empty language leaves the
// source texts, as a test program starts.
inline bool useLanguage(const QString &language)
{
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    return language.isEmpty() || installTranslations(language);
}

// While it lives, the window speaks the language given ("en" or "zh") as after a start in it.
class WindowLanguage
{
public:
    explicit WindowLanguage(const QString &language) { useLanguage(language); }
    ~WindowLanguage() { useLanguage(QString()); }
    WindowLanguage(const WindowLanguage &) = delete;
    WindowLanguage &operator=(const WindowLanguage &) = delete;
};

} // namespace VaruUiTest
