#include "aliaslookup.h"

#include "apk/keystore/keystore.h"
#include "tools/failurereason.h"

#include <QFile>
#include <QStringListModel>

namespace {

QString problemOf(VaruAliasFetchTool::Error error)
{
    switch (error) {
    case VaruAliasFetchTool::Error::NoError:
    case VaruAliasFetchTool::Error::BadArguments:
        break;
    case VaruAliasFetchTool::Error::WrongPassword:
        return VaruFailureReason::ofKeystore(VaruKeystore::WrongStorePassword, QString(), QString())
            .text();
    case VaruAliasFetchTool::Error::NotAKeystore:
        return VaruFailureReason::ofKeystore(VaruKeystore::NotAKeystore, QString(), QString())
            .text();
    }
    return QString();
}

} // namespace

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
    if (password.size() >= 6 && !path.isEmpty() && QFile::exists(path)) {
        VaruAliasListings::Listing listing;
        if (VaruAliasListings::instance()->lookUp(path, password, &listing))
            show(listing);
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
    if (path == mPath && password == mPassword)
        show(listing);
}

void VaruAliasLookup::show(const VaruAliasListings::Listing &listing)
{
    mProblem = problemOf(listing.error);
    mModel->setStringList(listing.aliases);
}
