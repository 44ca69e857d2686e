/*
 * Keeps one page's alias model in step with the shared listings. refresh and list remember the
 * last path and password asked for, and onListed shows only answers that match both. show sets the
 * problem text before replacing the model's list, so a modelReset listener reads the matching
 * problem.
 */
#include "aliaslookup.h"

#include "tools/failurereason.h"
#include "tools/signingconfig.h"

#include <QFile>
#include <QStringListModel>

VaruAliasLookup::VaruAliasLookup(QObject *parent)
    : QObject(parent), mModel(new QStringListModel(this))
{
    connect(VaruAliasListings::instance(), &VaruAliasListings::sigListed, this,
        &VaruAliasLookup::onListed);
}

void VaruAliasLookup::refresh(const QString &path, const QString &password)
{
    mPath = path;
    mPassword = password;
    // Input that fails these checks never reaches the shared cache. An empty listing with no error
    // is shown instead, which clears both the model and the problem.
    if (VaruPasswordRule::storePasswordOk(password) && !path.isEmpty() && QFile::exists(path)) {
        VaruAliasListings::Listing listing;
        if (VaruAliasListings::instance()->lookUp(path, password, &listing))
            show(listing);
        // On a cache miss the model keeps its previous list until sigListed delivers the fetch
        // that lookUp started.
        return;
    }
    show({});
}

void VaruAliasLookup::list(const QString &path, const QString &password)
{
    mPath = path;
    mPassword = password;
    VaruAliasListings::instance()->relist(path, password);
}

void VaruAliasLookup::clearCache()
{
    VaruAliasListings::instance()->forget();
}

void VaruAliasLookup::clear()
{
    clearCache();
    mPath.clear();
    mPassword.clear();
    show({});
}

void VaruAliasLookup::onListed(
    const QString &path, const QString &password, const VaruAliasListings::Listing &listing)
{
    // An answer for a path or password edited since is dropped here.
    if (path == mPath && password == mPassword)
        show(listing);
}

void VaruAliasLookup::show(const VaruAliasListings::Listing &listing)
{
    mProblem = VaruAliasFetchTool::problemText(listing.error);
    mModel->setStringList(listing.aliases);
}
