/*
 * Caches keystore alias listings under a key built from the path, the file's size and modification
 * time, and the password. It keeps at most one fetch running per path and password. lookUp and
 * relist start a fetch through the single fetch tool unless one for the same request key is
 * already running. start records the keystore state seen when the fetch began. onFetched files the
 * result under that recorded state and then broadcasts sigListed to every listener, whether or not
 * the result was cached.
 */
#include "aliaslistings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

namespace {

// The keystore as it is on disk, with the password: a keystore written again is listed again.
QString stateKey(const QString &path, const QString &password)
{
    // Any rewrite that changes the size or the modification time produces a new key. The old entry
    // is then never hit again, so the keystore is listed afresh.
    const QFileInfo file(path);
    return QStringLiteral("%1\n%2\n%3\n")
               .arg(path)
               .arg(file.size())
               .arg(file.lastModified().toMSecsSinceEpoch())
        + password;
}

QString requestKey(const QString &path, const QString &password)
{
    return path + QLatin1Char('\n') + password;
}

} // namespace

VaruAliasListings::VaruAliasListings(QObject *parent)
    : QObject(parent), mFetch(new VaruAliasFetchTool(this))
{
    qRegisterMetaType<Listing>();
    connect(mFetch, &VaruAliasFetchTool::sigAliasListCallback, this, &VaruAliasListings::onFetched);
}

VaruAliasListings *VaruAliasListings::instance()
{
    static VaruAliasListings *listings = new VaruAliasListings(QCoreApplication::instance());
    return listings;
}

bool VaruAliasListings::lookUp(const QString &path, const QString &password, Listing *listing)
{
    const auto known = mKnown.constFind(stateKey(path, password));
    if (known != mKnown.constEnd()) {
        *listing = known.value();
        return true;
    }
    // A fetch already running for this path and password will answer through sigListed, so a
    // second one is not started.
    if (!mRunning.contains(requestKey(path, password)))
        start(path, password);
    return false;
}

void VaruAliasListings::relist(const QString &path, const QString &password)
{
    mKnown.remove(stateKey(path, password));
    if (!mRunning.contains(requestKey(path, password)))
        start(path, password);
}

void VaruAliasListings::start(const QString &path, const QString &password)
{
    const QString state = stateKey(path, password);
    mFetch->getAliasName(path, password);
    // A request the tool rejects with BadArguments is not recorded, since nothing will answer it.
    // Recording it would keep running() above zero forever.
    if (mFetch->errorCode() != VaruAliasFetchTool::Error::BadArguments)
        mRunning.insert(requestKey(path, password), state);
}

void VaruAliasListings::onFetched(const QString &path, const QString &password,
    const QStringList &aliases, VaruAliasFetchTool::Error error)
{
    const Listing listing{aliases, error};
    // Known for the keystore as it was when its listing started.
    const QString state = mRunning.take(requestKey(path, password));
    // take returns an empty state for an answer with no recorded request. That answer is still
    // broadcast but is not cached.
    if (!state.isEmpty())
        mKnown.insert(state, listing);
    emit sigListed(path, password, listing);
}
