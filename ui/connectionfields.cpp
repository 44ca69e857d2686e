/*
 * Builds the editors for the connection settings and moves values between them and a
 * VaruConnectionSettings. The constructor makes the five editors with placeholders and object
 * names, and addRows hands them to a form, which then owns them. fill shows stored settings,
 * splitting the single proxy string into address, user and password. typed reads them back,
 * joining those three parts and first committing any CA path typed into the chooser. A caller
 * constructs, adds the rows, then uses fill and typed as often as needed.
 */
#include "connectionfields.h"

#include "pagekit.h"
#include "pathchooser.h"
#include "service/serviceurl.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

VaruConnectionFields::VaruConnectionFields(QObject *parent)
    : QObject(parent), mAddress(new QLineEdit),
      mCaFile(new VaruPathChooser(VaruPathChooser::File, tr("选择CA证书"),
          tr("CA证书 (*.pem *.crt *.cer *.der);;所有文件 (*)"))),
      mProxy(new QLineEdit), mProxyUser(new QLineEdit), mProxyPassword(VaruPageKit::passwordEdit())
{
    // The address this run falls back on: VARU_SERVICE_URL's, when it names one.
    const QString fromEnvironment = environmentServiceBaseUrl();
    // Only the placeholder names the fallback; the editor's text stays empty, so typed() returns
    // an empty address unless the user enters one.
    mAddress->setPlaceholderText(fromEnvironment.isEmpty()
            ? tr("默认：%1").arg(builtInServiceBaseUrl())
            : tr("默认（VARU_SERVICE_URL）：%1").arg(fromEnvironment));
    // The empty-field hints for the other editors say what an empty value means (system
    // certificates only, system proxy), since typed() passes emptiness through unchanged.
    mCaFile->setPlaceholderText(tr("仅信任系统证书"));
    mProxy->setPlaceholderText(tr("使用系统代理，如 http://proxy:3128"));
    mProxyUser->setPlaceholderText(tr("用户名（代理需要时）"));
    mProxyPassword->setPlaceholderText(tr("密码"));
    mCaFile->chooseOnClick();
    // The names the widgets are found by.
    mAddress->setObjectName(QStringLiteral("serviceAddressEdit"));
    mCaFile->setObjectName(QStringLiteral("caFileEdit"));
    mProxy->setObjectName(QStringLiteral("proxyEdit"));
    mProxyUser->setObjectName(QStringLiteral("proxyUserEdit"));
    mProxyPassword->setObjectName(QStringLiteral("proxyPasswordEdit"));
}

void VaruConnectionFields::addRows(QFormLayout *form)
{
    form->addRow(VaruPageKit::label(tr("服务地址：")), mAddress);
    form->addRow(VaruPageKit::label(tr("CA证书：")), mCaFile);
    form->addRow(VaruPageKit::label(tr("代理服务器：")), mProxy);
    // The user name and the password share a row.
    auto *account = new QHBoxLayout;
    account->setContentsMargins(0, 0, 0, 0);
    account->setSpacing(12);
    account->addWidget(mProxyUser, 1);
    account->addWidget(mProxyPassword, 1);
    form->addRow(VaruPageKit::label(tr("代理账号：")), account);
}

void VaruConnectionFields::fill(const VaruConnectionSettings &settings)
{
    mAddress->setText(settings.serviceAddress);
    mCaFile->setText(settings.caFile);
    // The stored proxy is one string; splitProxy and typed()'s joinProxy are the round trip
    // between it and the three editors.
    const VaruConnectionSettings::ProxyParts proxy
        = VaruConnectionSettings::splitProxy(settings.proxy);
    mProxy->setText(proxy.address);
    mProxyUser->setText(proxy.user);
    mProxyPassword->setText(proxy.password);
}

VaruConnectionSettings VaruConnectionFields::typed() const
{
    // Commits the chooser's typed text before reading it, so a path typed but not yet committed is
    // still part of the result.
    mCaFile->onCommit();
    VaruConnectionSettings settings;
    settings.serviceAddress = mAddress->text();
    settings.caFile = mCaFile->text();
    settings.proxy = VaruConnectionSettings::joinProxy(
        {mProxy->text(), mProxyUser->text(), mProxyPassword->text()});
    return settings;
}
