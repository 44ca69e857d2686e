#include "cli.h"

#include "platform/crash/crashhandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <sys/prctl.h>

int main(int argc, char *argv[])
{
    // Passwords pass through this process: a crash leaves no core file that holds them, and
    // other processes of the user cannot read its memory.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARU_VERSION));
    // A crash writes a report (no memory contents) beside the client's data; never destroyed.
    const QString dumps = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dumps);
    new VaruCrashHandler(dumps);
    return VaruCli(QCoreApplication::arguments()).run();
}
