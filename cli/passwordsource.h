#pragma once

#include <QString>

// A password as apksigner takes one: "pass:<text>", "env:<NAME>", "file:<PATH>" (its first
// line) or "stdin" (a line of standard input). Without any, a terminal is asked, without
// echo. The password is never printed. A password is at most 4 KiB; a password file is
// read only when it is a regular file.
class VaruPasswordSource
{
public:
    static constexpr int kMaxPassword = 4096;
    static constexpr qint64 kMaxPasswordFile = 1 << 20;

    // False, with the reason in *why, when the source names nothing readable or, without
    // one, no terminal can be asked.
    static bool read(const QString &source, const QString &prompt, QString *password, QString *why);
    // A new password: as read(), but a terminal is asked twice (again is the second prompt)
    // and two answers that differ are refused.
    static bool readNew(const QString &source, const QString &prompt, const QString &again,
        QString *password, QString *why);

private:
    static bool readLine(FILE *stream, QString *line, bool *tooLong);
    enum class Asked { Read, NoTerminal, Ended };
    static Asked askTerminal(const QString &prompt, QString *password);
};
