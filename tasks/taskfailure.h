#pragma once

#include "tools/failurereason.h"

#include <QString>

// How a task's last step failed: its code, the status words for it, why, and which step
// it was ("upload", "hardening request", "scan", "download", "signing", "packing").
struct VaruTaskFailure {
    int code = 0;
    QString status;
    VaruFailureReason reason;
    QString step;

    // "网络异常 (3)", and the reason on a line of its own: the row's tooltip.
    QString text() const
    {
        const QString first = status.isEmpty() ? QStringLiteral("(%1)").arg(code)
                                               : QStringLiteral("%1 (%2)").arg(status).arg(code);
        return reason.after(first, QLatin1Char('\n'));
    }
    // "signing failed (code 120): WRONG_STORE_PASSWORD: Keystore was tampered with...": the
    // log's words, the kind's id with them.
    QString logText() const
    {
        return QStringLiteral("%1 failed (code %2): %3").arg(step).arg(code).arg(reason.logText());
    }
    // "download failed (code 3): Connection refused": the command line's words.
    QString english() const
    {
        const QString first = QStringLiteral("%1 failed (code %2)").arg(step).arg(code);
        return reason.english().isEmpty() ? first : first + QStringLiteral(": ") + reason.english();
    }
};
