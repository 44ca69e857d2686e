/*
 * Reads a password from a source chosen by its prefix (pass:, env:, file:, stdin) or, when the
 * source is empty, from the controlling terminal with echo turned off. read() picks the path from
 * the source text. Standard input and the terminal both go through readLine(), which caps a line
 * at kMaxPassword bytes, and a file goes through VaruBoundedRead, capped at kMaxPasswordFile. Byte
 * buffers that held password text are zeroed before they are dropped. readNew() calls read() once,
 * and a second time only for the terminal, then compares the two answers.
 */
#include "passwordsource.h"

#include "apk/io/boundedread.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

// A line of at most kMaxPassword bytes; a longer one is refused (*tooLong) and the rest of
// it is not read.
bool VaruPasswordSource::readLine(FILE *stream, QString *line, bool *tooLong)
{
    QByteArray bytes;
    int c = 0;
    *tooLong = false;
    // The cap is checked before each append, so a line of exactly kMaxPassword bytes passes; with
    // 4096 bytes held, a 4097th byte returns false and the rest of the line is left unread.
    while ((c = fgetc(stream)) != EOF && c != '\n') {
        if (bytes.size() == kMaxPassword) {
            *tooLong = true;
            bytes.fill('\0');
            return false;
        }
        bytes.append(static_cast<char>(c));
    }
    // End of input with nothing read means there is no line; end of input after some bytes still
    // yields that last, unterminated line.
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
    // Opens the controlling terminal directly, so a prompt can be shown even when standard input
    // and output are redirected; failing to open it counts as having no terminal.
    FILE *tty = fopen("/dev/tty", "r+");
    if (!tty)
        return Asked::NoTerminal;
    const int fd = fileno(tty);
    termios saved{};
    // When the descriptor is not a terminal or its settings cannot be read, nothing is prompted
    // and NoTerminal is returned.
    const bool isTerminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
    bool ok = false;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
        fputs(prompt.toLocal8Bit().constData(), tty);
        fflush(tty);
        bool tooLong = false;
        ok = readLine(tty, password, &tooLong);
        // The saved settings come back whatever readLine answered; the newline stands in for the
        // Enter that was not echoed.
        tcsetattr(fd, TCSAFLUSH, &saved);
        fputs("\n", tty);
    }
    fclose(tty);
    // Ended covers both input that ended and a line longer than kMaxPassword, because tooLong is
    // not passed on.
    return !isTerminal ? Asked::NoTerminal : ok ? Asked::Read : Asked::Ended;
}

bool VaruPasswordSource::read(
    const QString &source, const QString &prompt, QString *password, QString *why)
{
    // The rest of the text is taken as it is, even when it is empty.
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
        // Its first line; the file is read only when it is a regular file, and only as far
        // as a password may reach.
        QByteArray bytes;
        const QString path = source.mid(5);
        const VaruBoundedRead::Result read = VaruBoundedRead::read(
            path, kMaxPasswordFile, QStringLiteral("a password file"), &bytes, why);
        if (read != VaruBoundedRead::Result::Ok)
            return false;
        const int end = bytes.indexOf('\n');
        QByteArray line = end < 0 ? bytes : bytes.left(end);
        bytes.fill('\0');
        if (line.endsWith('\r'))
            line.chop(1);
        // The length is measured after the carriage return is dropped, so a 4096-byte password
        // followed by CRLF still passes.
        if (line.size() > kMaxPassword) {
            line.fill('\0');
            *why = QStringLiteral("the password in %1 is longer than %2")
                       .arg(path, VaruBoundedRead::sizeText(kMaxPassword));
            return false;
        }
        *password = QString::fromUtf8(line);
        line.fill('\0');
        return true;
    }
    if (source == QLatin1String("stdin")) {
        bool tooLong = false;
        if (readLine(stdin, password, &tooLong))
            return true;
        *why = tooLong ? QStringLiteral("the password on standard input is longer than %1")
                             .arg(VaruBoundedRead::sizeText(kMaxPassword))
                       : QStringLiteral("standard input ended before a password");
        return false;
    }
    if (!source.isEmpty()) {
        // The text itself may be the password: it is not repeated.
        *why = QStringLiteral(
            "a password is given as pass:<text>, env:<NAME>, file:<PATH> or stdin");
        return false;
    }
    // Only an empty source reaches the terminal.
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

bool VaruPasswordSource::readNew(const QString &source, const QString &prompt, const QString &again,
    QString *password, QString *why)
{
    if (!read(source, prompt, password, why))
        return false;
    // A named source is taken at its first read; only the terminal is asked twice.
    if (!source.isEmpty())
        return true;
    // Typed without echo: a typing error would lock the new keystore for good.
    QString second;
    if (!read(source, again, &second, why))
        return false;
    const bool same = second == *password;
    second.fill(QLatin1Char('\0'));
    // On a mismatch the first answer is wiped too, so the caller keeps no unconfirmed password.
    if (!same) {
        password->fill(QLatin1Char('\0'));
        *why = QStringLiteral("the two passwords typed differ");
    }
    return same;
}
