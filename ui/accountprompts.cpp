/*
 * Builds the request queue's account prompts as plain callables. Each one answers through a modal
 * message box with no parent window, through the desktop's URL handler, or through the login
 * controller.
 */
#include "accountprompts.h"

#include "controllerset.h"
#include "logincontroller.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

VaruRequestQueue::Prompts VaruAccountPrompts::make()
{
    VaruRequestQueue::Prompts prompts;
    prompts.sessionExpired = [] {
        QMessageBox::information(nullptr, QStringLiteral("Varu"),
            QCoreApplication::translate("VaruAccountPrompts", "操作已过期，请重新登录。"),
            QMessageBox::Ok);
    };
    // True only when the user picks Yes. Yes is also the default button, so pressing Enter
    // accepts.
    prompts.askToRegister = [] {
        return QMessageBox::question(nullptr, QStringLiteral("Varu"),
                   QCoreApplication::translate(
                       "VaruAccountPrompts", "未注册Kestrin云账户,前往注册？"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes;
    };
    prompts.open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // The login controller is looked up through the controller set each time the prompt runs, not
    // when the prompts are made.
    prompts.signOut
        = [] { VaruControllerSet::instance()->controller<VaruLoginController>()->signOut(); };
    return prompts;
}
