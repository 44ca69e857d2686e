/*
 * Starts the desktop client: application attributes, font, translations, logging, crash handling
 * and network settings are set up before the single-instance check, so even a start that only
 * wakes a running client does all of them. A network setup problem does not stop startup; its text
 * is shown once the window is up.
 */
#include "app/singleinstance.h"
#include "app/startup.h"
#include "core/uilanguage.h"
#include "service/connectionsettings.h"
#include "ui/indicator.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    setApplicationAttributes();
    QApplication app(argc, argv);
    installApplicationFont();
    installTranslations(startupLanguage(VaruUiLanguage::defaultFile()));
    initLogging();
    initCrashHandler();
    QString networkProblem;
    initNetwork(VaruConnectionSettings::defaultFile(), &networkProblem);
    // One client per user: a second start brings the running one to the front.
    VaruSingleInstance instance(appDataFolder());
    if (!instance.claim())
        return instance.activateRunning() ? 0 : 1;
    VaruMainWindow window;
    QObject::connect(
        &instance, &VaruSingleInstance::sigActivate, &window, &VaruMainWindow::onActivate);
    window.show();
    if (!networkProblem.isEmpty())
        VaruIndicator::showMessage(&window,
            QCoreApplication::translate("main", "连接设置无法使用：%1").arg(networkProblem));
    return app.exec();
}
