#pragma once

#include "platform/logger/classlogger.h"

#include <QObject>
#include <QStringList>

namespace Log4Qt {
class Logger;
}

// Lists the aliases of a keystore (JKS or PKCS12) as keytool lists them, reading the file
// in this process on a worker thread.
class VaruAliasFetchTool : public QObject
{
    Q_OBJECT

public:
    enum class Error {
        NoError = 0,
        NotAKeystore = -1, // missing, unreadable or not a keystore
        BadArguments = -2,
        WrongPassword = -5
    };
    Q_ENUM(Error)

    explicit VaruAliasFetchTool(QObject *parent = nullptr);

    // Starts a listing; the result comes through sigAliasListCallback. A path that is
    // empty or a password shorter than 6 characters only sets errorCode() to BadArguments.
    void getAliasName(const QString &keystorePath, const QString &keystorePass);
    Error errorCode() const { return mErrorCode; }

    // What a failed listing says to the user (a wrong keystore password, not a keystore), in
    // the pages' words; empty for NoError and BadArguments.
    static QString problemText(Error error);

    // The aliases of a keystore, lower case and sorted; returns the error code.
    static Error listAliases(
        const QString &keystorePath, const QString &keystorePass, QStringList *aliases);

signals:
    void sigAliasListCallback(const QString &keystorePath, const QString &keystorePass,
        const QStringList &aliasList, VaruAliasFetchTool::Error errorCode);

private:
    Log4Qt::ClassLogger mLogger;
    Error mErrorCode = Error::NoError;
};
