/*
 * Holds a welcome panel and an embedded browser in a stack, and turns a web sign-in into an
 * account sign-in. The browser gets an in-memory profile whose cookies a VaruCookieMirror watches.
 * When a load finishes or a session cookie arrives, checkSession reads uin and skey and asks the
 * service for the account's app list with them. Unless that check fails, it hands them to
 * VaruLoginController. showWebLogin clears every cookie and the cache before each sign-in, and
 * rebuilds the browser when the trusted authorities have changed.
 */
#include "loginview.h"

#include "connectiondialog.h"
#include "controllerset.h"
#include "cookiemirror.h"
#include "indicator.h"
#include "logincontroller.h"
#include "pagekit.h"
#include "service/servicereply.h"
#include "service/serviceurl.h"
#include "service/tlstrust.h"
#include "signinpage.h"

#include <QAction>
#include <QDebug>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

const QString kStyle = QStringLiteral(
    "#welcomeTipTitle { background: transparent; border: none; color: #333333; font-size: 24px; }"
    "#descTipTitle { background: transparent; border: none; color: #333333; font-size: 12px; }"
    "#loginTipTitle { background: transparent; border: none; color: @grey; font-size: 12px; }"
    "#connectionButton { background: transparent; border: none; color: @blue; font-size: 12px; }"
    "#connectionButton:hover { text-decoration: underline; }"
    "VaruLoginView { background-color: #fafafa; }");

// Every label built with this is centred.
QLabel *centred(const QString &text, const char *objectName)
{
    return VaruPageKit::namedLabel(text, objectName, true);
}

} // namespace

VaruLoginView::VaruLoginView(QWidget *parent) : QFrame(parent)
{
    mWelcome = new QWidget;
    auto *column = new QVBoxLayout(mWelcome);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    column->addWidget(centred(tr("欢迎使用Varu自动工具"), "welcomeTipTitle"));
    column->addSpacing(15);
    column->addWidget(
        centred(tr("Varu是Kestrin云提供的移动应用一站式安全服务，包括应用加固、安全监测、\n"
                   "渠道监控、安全SDK等功能。"),
            "descTipTitle"));
    column->addSpacing(40);
    column->addWidget(centred(tr("登录后你可以使用加固并自动签名"), "loginTipTitle"));
    column->addSpacing(15);
    mLoginButton = VaruPageKit::button(
        tr("立即登录"), VaruPageKit::ButtonStyle::Blue, QStringLiteral("loginButton"));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(0);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch();
    buttonRow->addWidget(mLoginButton);
    buttonRow->addStretch();
    column->addLayout(buttonRow);
    column->addStretch();
    setStyleSheet(VaruPageKit::themed(kStyle) + VaruPageKit::buttonStyleSheet());

    mWebView = new QWebEngineView;
    makeBrowser();
    connect(mWebView, &QWebEngineView::loadFinished, this, &VaruLoginView::onLoadFinished);

    mStack = new QStackedLayout;
    mStack->addWidget(mWebView);
    mStack->addWidget(mWelcome);
    // The welcome panel is shown first; only showWebLogin brings the browser forward.
    mStack->setCurrentWidget(mWelcome);
    // The connection settings are reachable before anybody signs in, under either panel.
    auto *connection = new QToolButton;
    connection->setText(tr("连接设置"));
    connection->setCursor(Qt::PointingHandCursor);
    connection->setObjectName(QStringLiteral("connectionButton"));
    connect(connection, &QToolButton::clicked, this, &VaruLoginView::onConnectionSettings);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 4, 16, 8);
    bottom->addStretch();
    bottom->addWidget(connection);
    auto *main = new QVBoxLayout(this);
    main->setSpacing(0);
    main->setContentsMargins(0, 0, 0, 0);
    main->addLayout(mStack, 1);
    main->addLayout(bottom);
    // The names the widgets are found by.
    mWebView->setObjectName(QStringLiteral("webView"));
}

VaruLoginView::~VaruLoginView()
{
    // The page goes before its profile.
    delete mWebView;
}

QUrl VaruLoginView::signInUrl()
{
    return portalUrl(QStringLiteral("/login"));
}

bool VaruLoginView::isWebShown() const
{
    return mStack->currentWidget() == mWebView;
}

void VaruLoginView::setLoginAction(QAction *action)
{
    if (!mLoginButton || !action)
        return;
    if (mAction)
        disconnect(mAction, nullptr, this, nullptr);
    // This view's earlier connections to the action are dropped first, so passing the same action
    // again does not run showWebLogin twice per click.
    disconnect(action, nullptr, this, nullptr);
    mAction = action;
    mLoginButton->setDefaultAction(action);
    // setDefaultAction takes over the action's text, so the button's own text is set back
    // afterwards.
    mLoginButton->setText(tr("立即登录"));
    connect(action, &QAction::triggered, this, [this](bool) { showWebLogin(); });
}

void VaruLoginView::makeBrowser()
{
    // The replaced page, mirror and profile are kept until the view holds the new page, and only
    // then deleted.
    QWebEngineProfile *oldProfile = mProfile;
    VaruCookieMirror *oldCookies = mCookies;
    VaruSignInPage *oldPage = mPage;
    // A profile of the view's own, kept in memory: no earlier sign-in survives a restart.
    mProfile = new QWebEngineProfile(this);
    mCookies = new VaruCookieMirror(mProfile->cookieStore(), this);
    mPage = new VaruSignInPage(mProfile, mWebView);
    mWebView->setPage(mPage);
    // Recorded so that showWebLogin can tell whether the trusted authorities changed since this
    // browser was made.
    mTrustGeneration = VaruTlsTrust::generation();
    // Cookies set by a page's scripts can come just after the load has finished.
    connect(mCookies, &VaruCookieMirror::sigSessionCookieAdded, this,
        [this] { QTimer::singleShot(0, this, &VaruLoginView::checkSession); });
    // A page goes before its profile.
    delete oldPage;
    delete oldCookies;
    delete oldProfile;
}

void VaruLoginView::showWebLogin()
{
    show();
    // The browser remembers the certificates it refused: with other authorities trusted,
    // it starts anew.
    if (mTrustGeneration != VaruTlsTrust::generation())
        makeBrowser();
    // A fresh cookie jar: nothing of an earlier sign-in survives. The engine's cache is
    // cleared only once the mirror is empty.
    mProfile->cookieStore()->deleteAllCookies();
    mCookies->clear();
    mProfile->clearHttpCache();
    mLoginButton->setText(tr("立即登录"));
    mStack->setCurrentWidget(mWebView);
    // The load ends in onLoadFinished, which looks for a session.
    mWebView->load(signInUrl());
}

void VaruLoginView::onConnectionSettings()
{
    auto *dialog = new VaruConnectionDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The sign-in page follows a new service address.
    connect(dialog, &QDialog::accepted, this, [this]() {
        if (isWebShown())
            showWebLogin();
    });
    dialog->open();
}

void VaruLoginView::onLoadFinished(bool ok)
{
    qDebug() << "sign-in page loaded:" << ok;
    const QString refused = mPage->refusedReason(mPage->requestedUrl());
    // A message appears only for a failed load whose address the page refused; any other failed
    // load says nothing.
    if (!ok && !refused.isEmpty())
        VaruIndicator::showMessage(this, tr("无法安全连接登录页面：%1").arg(refused));
    checkSession();
}

void VaruLoginView::checkSession()
{
    // The check waits in a nested event loop, where new cookies can call this again. The flag
    // turns such calls away until the check ends.
    if (mChecking)
        return;
    QString uin;
    QString skey;
    for (const QNetworkCookie &cookie :
        mCookies->cookiesForUrl(serviceUrl(QStringLiteral("/index/pcVersion")))) {
        if (cookie.name() == "uin")
            uin = QString::fromUtf8(cookie.value());
        else if (cookie.name() == "skey")
            skey = QString::fromUtf8(cookie.value());
    }
    // A uin shorter than five characters, or an empty skey, is taken as no session yet, and
    // nothing happens.
    if (uin.size() < 5 || skey.isEmpty())
        return;
    VaruLoginController *controller
        = VaruControllerSet::instance()->controller<VaruLoginController>();
    if (controller->isSignedInAs(uin))
        return; // later loads of the same sign-in

    mChecking = true;
    const QString cookie = QStringLiteral("uin=%1;skey=%2;from=pcmac").arg(uin, skey);
    // This manager has its own fresh cookie jar, so only the Cookie header set below goes with the
    // request.
    auto *manager = new QNetworkAccessManager(this);
    manager->clearAccessCache();
    manager->setCookieJar(new QNetworkCookieJar(manager));
    QNetworkRequest request(serviceUrl(QStringLiteral("/myapplication/getAppList")));
    request.setRawHeader("Cookie", cookie.toUtf8());
    qDebug() << "account check:" << request.url().toString();
    QEventLoop loop;
    connect(manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    QNetworkReply *reply = VaruServiceReply::watchStall(manager->get(request));
    // Blocks here, still handling events, until the manager reports the reply finished.
    loop.exec();
    // failed becomes true only when the reply came back without error and with an empty body. Any
    // other outcome goes on to sign in.
    bool failed = false;
    if (reply && reply->error() == QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        qDebug() << "account check body:" << body.left(200);
        failed = body.isEmpty();
    }
    manager->deleteLater();
    mChecking = false;
    if (!failed)
        controller->signIn(uin, skey);
}
