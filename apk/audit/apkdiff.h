#pragma once

#include "apkfacts.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// What differs between two releases' facts, each difference named once: a manifest value,
// a permission, a component (with what changed in it), a meta-data, an ABI or a native
// library of an ABI both carry, a DEX file, the signers (per scheme and per range of
// levels), the lineage, the alignment of an entry both carry.
class VaruApkDiff
{
public:
    enum class Change { Added, Removed, Changed };

    struct Difference {
        QString item; // "versionCode", "permission", "activity", "abi", "signers", ...
        QString subject; // the permission's, component's, entry's name; empty for a value
        Change change = Change::Changed;
        QString before;
        QString after;

        // "versionCode: 3 → 4", "permission added: android.permission.CAMERA (dangerous)"
        QString text() const;
        QJsonObject json() const;
    };

    static QList<Difference> of(const VaruApkFacts &before, const VaruApkFacts &after);
    static QString changeName(Change change);
    static QJsonArray json(const QList<Difference> &differences);
};
