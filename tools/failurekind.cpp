/*
 * Builds the failure table from VARU_FAILURES once, with a None row first, so each kind's enum
 * value is its row's position. row indexes the table by kind, kindOf searches it by stable id,
 * text translates a row's Chinese text, and english returns its English text; both put the subject
 * in place of %1.
 */
#include "failurekind.h"

#include <QCoreApplication>

namespace {
// Only texts holding %1 go through arg; the others come back unchanged.
QString withSubject(const QString &text, const QString &subject)
{
    return text.contains(QLatin1String("%1")) ? text.arg(subject) : text;
}
} // namespace

const std::vector<VaruFailureRow> &VaruFailureTable::rows()
{
    // Built on the first call and shared by every later one.
    static const std::vector<VaruFailureRow> kRows{{VaruFailureKind::None, "", 0, "", ""},
#define VARU_FAILURE_ROW(Id, name, number, chinese, english)                                       \
    {VaruFailureKind::Id, name, number, chinese, english},
        VARU_FAILURES(VARU_FAILURE_ROW)
#undef VARU_FAILURE_ROW
    };
    return kRows;
}

const VaruFailureRow &VaruFailureTable::row(VaruFailureKind kind)
{
    // The rows follow the enum's order, None first.
    return rows()[static_cast<size_t>(kind)];
}

VaruFailureKind VaruFailureTable::kindOf(const QString &id)
{
    for (const VaruFailureRow &row : rows()) {
        // An empty id is skipped so it cannot match None's empty id; it still ends as None.
        if (!id.isEmpty() && id == QLatin1String(row.id))
            return row.kind;
    }
    return VaruFailureKind::None;
}

QString VaruFailureTable::text(VaruFailureKind kind, const QString &subject)
{
    if (kind == VaruFailureKind::None)
        return QString();
    // The context "VaruFailure" matches the QT_TRANSLATE_NOOP marks in the table, so the Chinese
    // text is the lookup key for a translation.
    return withSubject(QCoreApplication::translate("VaruFailure", row(kind).chinese), subject);
}

QString VaruFailureTable::english(VaruFailureKind kind, const QString &subject)
{
    // For None the row's English text is empty, so the result is an empty string.
    return withSubject(QString::fromUtf8(row(kind).english), subject);
}
