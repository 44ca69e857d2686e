#pragma once

#include "failurekinds.h"

#include <QString>

#include <vector>

// Why a run failed, in the rows of failurekinds.h; None for no failure.
enum class VaruFailureKind {
    None,
#define VARU_FAILURE_ID(Id, ...) Id,
    VARU_FAILURES(VARU_FAILURE_ID)
#undef VARU_FAILURE_ID
};

struct VaruFailureRow {
    VaruFailureKind kind;
    // "WRONG_STORE_PASSWORD": --json's "failure" and the stored records' word for it.
    const char *id;
    // --json's "code".
    int number;
    // The window's text before translation, and the command line's and the log's.
    const char *chinese;
    const char *english;
};

// The rows of failurekinds.h and their texts.
class VaruFailureTable
{
public:
    static const std::vector<VaruFailureRow> &rows();
    // The row of a kind; None has the id "" and the number 0.
    static const VaruFailureRow &row(VaruFailureKind kind);
    // The kind of a stable id, None for an id no row has.
    static VaruFailureKind kindOf(const QString &id);

    static QString id(VaruFailureKind kind) { return QString::fromLatin1(row(kind).id); }
    static int number(VaruFailureKind kind) { return row(kind).number; }
    // The window's words, in its language, with the subject in place of %1.
    static QString text(VaruFailureKind kind, const QString &subject = QString());
    // The command line's and the log's words, with the subject in place of %1.
    static QString english(VaruFailureKind kind, const QString &subject = QString());
};
