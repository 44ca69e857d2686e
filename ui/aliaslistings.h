#pragma once

#include "tools/aliasfetchtool.h"

#include <QHash>
#include <QObject>
#include <QStringList>

// The alias listings of keystores, shared by every page that shows aliases: a keystore is
// listed once per password while it stays as it is on disk (same size and time), however
// many pages ask, and a listing that runs serves whoever asks meanwhile.
class VaruAliasListings : public QObject
{
    Q_OBJECT

public:
    struct Listing {
        QStringList aliases;
        VaruAliasFetchTool::Error error = VaruAliasFetchTool::Error::NoError;
    };

    static VaruAliasListings *instance();

    // True with the listing of the keystore at path as it is now, when it is known;
    // otherwise false, and sigListed answers once the listing (started unless it runs) ends.
    bool lookUp(const QString &path, const QString &password, Listing *listing);
    // Lists the keystore again whatever is known; the lister ignores an empty path or a
    // password under 6 characters, and then nothing answers.
    void relist(const QString &path, const QString &password);
    // Forgets what is known; listings that run still answer.
    void forget() { mKnown.clear(); }
    // How many listings run now.
    int running() const { return mRunning.size(); }

signals:
    void sigListed(
        const QString &path, const QString &password, const VaruAliasListings::Listing &listing);

private:
    explicit VaruAliasListings(QObject *parent = nullptr);
    void start(const QString &path, const QString &password);
    void onFetched(const QString &path, const QString &password, const QStringList &aliases,
        VaruAliasFetchTool::Error error);

    VaruAliasFetchTool *mFetch;
    QHash<QString, Listing> mKnown; // by keystore state and password
    QHash<QString, QString> mRunning; // keystore state and password, by path and password
};

Q_DECLARE_METATYPE(VaruAliasListings::Listing)
