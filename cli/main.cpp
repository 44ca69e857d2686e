#include "cli.h"

#include "platform/crash/crashhandler.h"
#include "service/proxyfactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTextCodec>

#include <cstdio>
#include <cstring>

#include <sys/prctl.h>

namespace {

// Whether bytes are UTF-8, as file names are read here: the texts of Qt 5 cannot carry other
// bytes back to the system.
bool isUtf8(const char *text)
{
    QTextCodec::ConverterState state;
    const QByteArray bytes(text);
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QByteArray escapedBytes(const char *text)
{
    QByteArray out;
    for (const char *at = text; *at; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        out += byte >= 0x20 && byte < 0x7f ? QByteArray(1, *at)
                                           : "\\x" + QByteArray::number(byte, 16).toUpper();
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    // A name that is not UTF-8 would reach the files as another name ("No such file").
    for (int i = 1; i < argc; ++i) {
        if (isUtf8(argv[i]))
            continue;
        // A password (pass:<text>, or --ks-pass=pass:<text>) is never shown, not even escaped.
        const char *equals = strncmp(argv[i], "--", 2) == 0 ? strchr(argv[i], '=') : nullptr;
        if (strncmp(argv[i], "pass:", 5) == 0 || (equals && strncmp(equals + 1, "pass:", 5) == 0)) {
            fputs("varu: a password given as pass:<text> is not UTF-8 text (it is not shown "
                  "here); type it in UTF-8\n",
                stderr);
            return 2;
        }
        fprintf(stderr,
            "varu: the argument \"%s\" is not UTF-8: give file names in UTF-8 (rename the "
            "file)\n",
            escapedBytes(argv[i]).constData());
        return 2;
    }
    // Passwords pass through this process: a crash leaves no core file that holds them, and
    // other processes of the user cannot read its memory.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARU_VERSION));
    // A crash writes a report (no memory contents) beside the client's data, until the end.
    const QString dumps = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dumps);
    static VaruCrashHandler crashHandler(dumps);
    // The system's proxy: https_proxy, http_proxy and no_proxy on Linux.
    VaruProxyFactory::install(QNetworkProxy(QNetworkProxy::DefaultProxy));
    int status = 0;
    {
        VaruCli cli(QCoreApplication::arguments());
        status = cli.run();
    }
    // The passwords are gone with the command: the process may be examined again (leak
    // checkers attach to it as it exits).
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    return status;
}
