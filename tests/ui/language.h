#pragma once

#include "app/startup.h"

#include <QCoreApplication>
#include <QTranslator>

namespace VaruUiTest {

// While it lives, the window speaks the language given ("en" or "zh") as after a start in
// it: the program's own English translation, installed by the function main uses.
class WindowLanguage
{
public:
    explicit WindowLanguage(const QString &language) { installTranslations(language); }
    ~WindowLanguage()
    {
        for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    WindowLanguage(const WindowLanguage &) = delete;
    WindowLanguage &operator=(const WindowLanguage &) = delete;
};

} // namespace VaruUiTest
