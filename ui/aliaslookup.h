#pragma once

#include "aliaslistings.h"

#include <QObject>
#include <QStringList>

class QStringListModel;

// The aliases of the keystore a page is editing, shown in a model, with what went wrong
// when there are none to show: listed on demand through the shared listings. An answer
// for a path or password that has been edited since is not shown.
class VaruAliasLookup : public QObject
{
    Q_OBJECT

public:
    explicit VaruAliasLookup(QObject *parent = nullptr);

    // Shows the aliases of path and password: known ones at once, or those of a listing
    // whose answer comes later. A password under 6 characters, or no file at path, shows none.
    void refresh(const QString &path, const QString &password);
    // Lists again without looking at what is known or the conditions (the lister checks
    // its own).
    void list(const QString &path, const QString &password);
    void clearCache();
    void clear();
    QStringListModel *model() const { return mModel; }
    // Why the shown list is empty, in the window's words ("Keystore密码错误"); empty when
    // the listing succeeded or none was made. Set before the model is reset.
    QString problem() const { return mProblem; }

private:
    void onListed(
        const QString &path, const QString &password, const VaruAliasListings::Listing &listing);
    void show(const VaruAliasListings::Listing &listing);

    QStringListModel *mModel;
    QString mPath;
    QString mPassword;
    QString mProblem;
};
