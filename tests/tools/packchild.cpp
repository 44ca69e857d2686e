// Packs the channels it is given and reports as it goes, on standard output:
//   packchild <apk> <android name> <channel list> <output folder> [<keystore> <store password>
//             <alias> <key password>]
// prints "progress <done>/<total>" for each report of progress and "done <code>" at the end.
#include "tools/packtool.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 9)
        return 2;
    VaruPackTool packer;
    QObject::connect(&packer, &VaruPackTool::sigApkPackProgress, [](int done, int total) {
        std::printf("progress %d/%d\n", done, total);
        std::fflush(stdout);
    });
    auto finished
        = [&app](const QString &, const QString &, VaruPackTool::Error code, const QString &) {
              std::printf("done %d\n", static_cast<int>(code));
              std::fflush(stdout);
              app.exit(0);
          };
    QObject::connect(&packer, &VaruPackTool::sigApkPackCallback, finished);
    QObject::connect(&packer, &VaruPackTool::sigApkPackSignCallback, finished);
    const VaruPackTool::Error started = args.size() == 5
        ? packer.pack(args[1], args[2], args[3], args[4])
        : packer.packAndSign(
            args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8]);
    return started == VaruPackTool::Error::NoError ? app.exec() : 1;
}
