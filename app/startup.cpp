#include "startup.h"

#include "core/uilanguage.h"
#include "platform/crash/crashhandler.h"
#include "platform/logger/level.h"
#include "platform/logger/logger.h"
#include "platform/logger/logmanager.h"
#include "platform/logger/properties.h"
#include "platform/logger/propertyconfigurator.h"
#include "platform/os/fonts.h"
#include "platform/os/toolpaths.h"
#include "service/connectionsettings.h"
#include "service/serviceurl.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

#include <sys/prctl.h>

QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void setApplicationAttributes()
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    // The embedded browser shares OpenGL contexts with the widgets.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    VaruOs::prepareWebEngine();
}

void installApplicationFont()
{
    VaruOs::installFontSubstitutes();
    QFont font;
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(16);
    QApplication::setFont(font);
}

bool installQtTranslations()
{
    const QLocale system = QLocale::system();
    const QLocale locale = system.language() == QLocale::Chinese
        ? system
        : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    // The embedded browser takes its own pages' language (an error page's) from the default
    // locale when it starts.
    QLocale::setDefault(locale);
    auto *translator = new QTranslator(qApp);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

QString startupLanguage(const QString &languageFile)
{
    return VaruUiLanguage::decide(VaruUiLanguage::load(languageFile), QLocale::system());
}

bool installTranslations(const QString &language)
{
    if (language != QLatin1String("en"))
        return installQtTranslations();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The translation is compiled into this library; a static library's resources are
    // registered by hand.
    Q_INIT_RESOURCE(translations);
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral(":/i18n/varu_en.qm"))) {
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

bool initLogging()
{
    using namespace Log4Qt;

    // The property set lives for the rest of the process.
    static Properties *defaults = new Properties;
    defaults->clear();
    defaults->setProperty(QStringLiteral("log4j.rootLogger"), QStringLiteral("INFO, File"));
    defaults->setProperty(QStringLiteral("log4j.appender.File"),
        QStringLiteral("org.apache.log4j.RollingFileAppender"));
    defaults->setProperty(QStringLiteral("log4j.appender.File.File"),
        VaruOs::fileInFolder(appDataFolder(), QStringLiteral("varuclasslog.txt")));
    defaults->setProperty(QStringLiteral("log4j.appender.File.AppendFile"), QStringLiteral("true"));
    defaults->setProperty(
        QStringLiteral("log4j.appender.File.MaxBackupIndex"), QStringLiteral("2"));
    defaults->setProperty(
        QStringLiteral("log4j.appender.File.MaxFileSize"), QStringLiteral("5000KB"));
    defaults->setProperty(QStringLiteral("log4j.appender.File.layout"),
        QStringLiteral("org.apache.log4j.PatternLayout"));
    defaults->setProperty(QStringLiteral("log4j.appender.File.layout.ConversionPattern"),
        QStringLiteral("%d [%p] [%c] %m%n"));

    LogManager::setThreshold(Level::INFO_INT);
    const Properties properties(defaults);
    const bool configured = PropertyConfigurator::configure(properties);

    Logger *root = LogManager::rootLogger();
    const QString banner[] = {
        QStringLiteral("\r\n"),
        QStringLiteral("############################# BEGIN #############################"),
        QStringLiteral("*** app version: %1 ***").arg(1.0),
    };
    for (const QString &line : banner) {
        if (root->isEnabledFor(Level::INFO_INT))
            root->forcedLog(Level::INFO_INT, line);
    }
    return configured;
}

bool initCrashHandler()
{
    // Keystore passwords pass through this process: a crash leaves no core file that holds
    // them, and other processes of the user cannot read its memory.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Never destroyed: it must be there until the very end of the process.
    new VaruCrashHandler(appDataFolder());
    return true;
}

bool initNetwork(const QString &settingsFile, QString *why)
{
    // A file that cannot be read counts as empty: the built-in address, the system's proxy.
    QString unreadable;
    const VaruConnectionSettings settings = VaruConnectionSettings::load(settingsFile, &unreadable);
    // VARU_SERVICE_URL, when it names a usable address, outranks the stored one for this run.
    QString base;
    QString ignored;
    const bool fromEnvironment
        = checkServiceAddress(qEnvironmentVariable("VARU_SERVICE_URL"), &base, &ignored);
    if (settings.apply(why, fromEnvironment) && unreadable.isEmpty())
        return true;
    if (!unreadable.isEmpty())
        *why = why->isEmpty() ? unreadable : unreadable + QStringLiteral("; ") + *why;
    Log4Qt::LogManager::rootLogger()->forcedLog(Log4Qt::Level::WARN_INT,
        QStringLiteral("the connection settings cannot all be used: %1").arg(*why));
    return false;
}
