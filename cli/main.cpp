#include "cli.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARU_VERSION));
    return VaruCli(QCoreApplication::arguments()).run();
}
