/*
 * Signs an account in and out of the shared user model and announces each change with
 * sigLoginStateChanged. The signal carries the number shown for the account and whether it still
 * needs setting up.
 */
#include "logincontroller.h"

#include "core/usermodel.h"
#include "platform/logger/logger.h"

VaruLoginController::VaruLoginController(QObject *parent) : VaruBaseController(parent) { }

QString VaruLoginController::displayNumber(const QString &uin)
{
    QString digits;
    // Keeps only characters Qt counts as numbers, so "o12345" gives "12345".
    for (const QChar c : uin) {
        if (c.isNumber())
            digits += c;
    }
    return digits;
}

bool VaruLoginController::isSignedInAs(const QString &uin)
{
    VaruUserModel *user = VaruUserModel::instance();
    return user->isLoggedIn() && user->uin() == uin;
}

void VaruLoginController::signIn(const QString &uin, const QString &skey)
{
    VaruUserModel *user = VaruUserModel::instance();
    // The check of the account number comes before any sign-out, so a refused number leaves the
    // current account signed in.
    if (isSignedInAs(uin))
        return; // later page loads of the same sign-in
    // The account number names the account's settings file.
    if (!VaruUserModel::isValidUin(uin)) {
        mLogger.log(this, Log4Qt::Level::ERROR_INT,
            QStringLiteral("Sign-in refused: the account number \"%1\" holds characters other "
                           "than letters, digits, \"_\" and \"-\".")
                .arg(uin));
        return;
    }
    if (user->isLoggedIn())
        signOut(); // another account: its tasks are saved and its queue stopped first
    user->login(uin, skey);
    emit sigLoginStateChanged(SignedIn, displayNumber(uin), user->needsSetup());
}

void VaruLoginController::signOut()
{
    VaruUserModel *user = VaruUserModel::instance();
    // Emitted before logout, so receivers still find the account signed in and the model's uin
    // unchanged.
    emit sigLoginStateChanged(SignedOut, user->uin(), false);
    user->logout();
}
