#include "aliasfetchtool.h"

#include "apk/keystore.h"
#include "platform/logger/logger.h"
#include "task.h"

using Log4Qt::Level;

VaruAliasFetchTool::VaruAliasFetchTool(QObject *parent) : QObject(parent) { }

void VaruAliasFetchTool::getAliasName(const QString &keystorePath, const QString &keystorePass)
{
    mErrorCode = NoError;
    if (keystorePath.isEmpty() || keystorePass.size() < 6) {
        mErrorCode = BadArguments;
        return;
    }
    struct Listing {
        int code = NoError;
        QStringList aliases;
    };
    Task::run([keystorePath, keystorePass]() {
        Listing listing;
        listing.code = listAliases(keystorePath, keystorePass, &listing.aliases);
        return listing;
    })->then(this, [this, keystorePath, keystorePass](Listing listing) {
        mLogger.log(this, Level::INFO_INT,
            QStringLiteral("[getAliasName %1 ]: %2 %3 ")
                .arg(keystorePath, QString::number(listing.code),
                    listing.aliases.join(QLatin1Char(';'))));
        mErrorCode = listing.code;
        emit sigAliasListCallback(keystorePath, keystorePass, listing.aliases, mErrorCode);
    });
}

int VaruAliasFetchTool::listAliases(
    const QString &keystorePath, const QString &keystorePass, QStringList *aliases)
{
    aliases->clear();
    VaruKeystore keystore;
    switch (keystore.loadFile(keystorePath, keystorePass)) {
    case VaruKeystore::Ok:
        *aliases = keystore.aliases();
        return NoError;
    case VaruKeystore::WrongStorePassword:
        return WrongPassword;
    default:
        return NotAKeystore;
    }
}
