#include "passwordsource.h"

#include <QFile>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

bool VaruPasswordSource::readLine(FILE *stream, QString *line)
{
    QByteArray bytes;
    int c = 0;
    while ((c = fgetc(stream)) != EOF && c != '\n')
        bytes.append(static_cast<char>(c));
    if (c == EOF && bytes.isEmpty())
        return false;
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    *line = QString::fromUtf8(bytes);
    bytes.fill('\0');
    return true;
}

VaruPasswordSource::Asked VaruPasswordSource::askTerminal(const QString &prompt, QString *password)
{
    FILE *tty = fopen("/dev/tty", "r+");
    if (!tty)
        return Asked::NoTerminal;
    const int fd = fileno(tty);
    termios saved{};
    const bool isTerminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
    bool ok = false;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
        fputs(prompt.toLocal8Bit().constData(), tty);
        fflush(tty);
        ok = readLine(tty, password);
        tcsetattr(fd, TCSAFLUSH, &saved);
        fputs("\n", tty);
    }
    fclose(tty);
    return !isTerminal ? Asked::NoTerminal : ok ? Asked::Read : Asked::Ended;
}

bool VaruPasswordSource::read(
    const QString &source, const QString &prompt, QString *password, QString *why)
{
    if (source.startsWith(QLatin1String("pass:"))) {
        *password = source.mid(5);
        return true;
    }
    if (source.startsWith(QLatin1String("env:"))) {
        const QByteArray name = source.mid(4).toLocal8Bit();
        if (name.isEmpty() || !qEnvironmentVariableIsSet(name.constData())) {
            *why = QStringLiteral("the environment variable %1 is not set").arg(source.mid(4));
            return false;
        }
        *password = qEnvironmentVariable(name.constData());
        return true;
    }
    if (source.startsWith(QLatin1String("file:"))) {
        QFile file(source.mid(5));
        if (!file.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("cannot read %1: %2").arg(source.mid(5), file.errorString());
            return false;
        }
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        *password = QString::fromUtf8(line);
        line.fill('\0');
        return true;
    }
    if (source == QLatin1String("stdin")) {
        if (readLine(stdin, password))
            return true;
        *why = QStringLiteral("standard input ended before a password");
        return false;
    }
    if (!source.isEmpty()) {
        // The text itself may be the password: it is not repeated.
        *why = QStringLiteral(
            "a password is given as pass:<text>, env:<NAME>, file:<PATH> or stdin");
        return false;
    }
    switch (askTerminal(prompt, password)) {
    case Asked::Read:
        return true;
    case Asked::Ended:
        *why = QStringLiteral("the terminal's input ended before a password");
        return false;
    case Asked::NoTerminal:
        break;
    }
    *why = QStringLiteral("no password given and no terminal to ask");
    return false;
}
