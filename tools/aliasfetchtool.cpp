/*
 * Lists the aliases of a keystore without blocking the caller and reports them through
 * sigAliasListCallback. getAliasName checks its arguments at once, then runs listAliases through
 * Task::run and hands the result to a continuation on this object, which logs it, stores the code
 * for errorCode() and emits the signal. listAliases turns the keystore's load result into this
 * tool's Error, and problemText turns that Error into the user's words through VaruFailureReason.
 */
#include "aliasfetchtool.h"

#include "apk/keystore/keystore.h"
#include "apk/keystore/passwordrule.h"
#include "failurereason.h"
#include "platform/logger/logger.h"
#include "task.h"

using Log4Qt::Level;

// The code travels in signals, also queued ones and those a QSignalSpy records.
VaruAliasFetchTool::VaruAliasFetchTool(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Error>();
}

void VaruAliasFetchTool::getAliasName(const QString &keystorePath, const QString &keystorePass)
{
    // Reset first, so errorCode() reads NoError while a listing runs and no earlier call's error
    // lingers.
    mErrorCode = Error::NoError;
    if (keystorePath.isEmpty() || !VaruPasswordRule::storePasswordOk(keystorePass)) {
        mErrorCode = Error::BadArguments;
        return;
    }
    // Carries the code and the aliases together, so the worker returns both as one value to the
    // continuation.
    struct Listing {
        Error code = Error::NoError;
        QStringList aliases;
    };
    // The path and password are captured by value, so the worker lambda holds its own copies of
    // both strings.
    Task::run([keystorePath, keystorePass]() {
        Listing listing;
        listing.code = listAliases(keystorePath, keystorePass, &listing.aliases);
        return listing;
    })->then(this, [this, keystorePath, keystorePass](Listing listing) {
        mLogger.log(this, Level::INFO_INT,
            QStringLiteral("[getAliasName %1 ]: %2 %3 ")
                .arg(keystorePath, QString::number(static_cast<int>(listing.code)),
                    listing.aliases.join(QLatin1Char(';'))));
        // Stored before the emit, so a slot that calls errorCode() sees this listing's code.
        mErrorCode = listing.code;
        emit sigAliasListCallback(keystorePath, keystorePass, listing.aliases, mErrorCode);
    });
}

VaruAliasFetchTool::Error VaruAliasFetchTool::listAliases(
    const QString &keystorePath, const QString &keystorePass, QStringList *aliases)
{
    // Cleared first, so on every failure the caller gets an empty list.
    aliases->clear();
    VaruKeystore keystore;
    // Only a wrong store password gets its own code; every other load failure falls through to
    // NotAKeystore.
    switch (keystore.loadFile(keystorePath, keystorePass)) {
    case VaruKeystore::Result::Ok:
        *aliases = keystore.aliases();
        return Error::NoError;
    case VaruKeystore::Result::WrongStorePassword:
        return Error::WrongPassword;
    case VaruKeystore::Result::NotAKeystore:
    case VaruKeystore::Result::AliasMissing:
    case VaruKeystore::Result::WrongKeyPassword:
    case VaruKeystore::Result::UnsupportedKey:
        break;
    }
    return Error::NotAKeystore;
}

QString VaruAliasFetchTool::problemText(Error error)
{
    // NoError and BadArguments have no user text and fall through to the empty string.
    switch (error) {
    case Error::NoError:
    case Error::BadArguments:
        break;
    case Error::WrongPassword:
        return VaruFailureReason::ofKeystore(
            VaruSigningKeys::Result::WrongStorePassword, QString(), QString())
            .text();
    case Error::NotAKeystore:
        return VaruFailureReason::ofKeystore(
            VaruSigningKeys::Result::NotAKeystore, QString(), QString())
            .text();
    }
    return QString();
}
