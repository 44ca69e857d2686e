#include "connectionfields.h"

#include "pagekit.h"
#include "pathchooser.h"
#include "service/serviceurl.h"

#include <QFormLayout>
#include <QLineEdit>

VaruConnectionFields::VaruConnectionFields(QObject *parent)
    : QObject(parent), mAddress(new QLineEdit),
      mCaFile(new VaruPathChooser(VaruPathChooser::File, tr("选择CA证书"),
          QStringLiteral("CA Files(*.pem *.crt *.cer *.der);;All files (*.*)"))),
      mProxy(new QLineEdit)
{
    mAddress->setPlaceholderText(tr("默认：%1").arg(builtInServiceBaseUrl()));
    mCaFile->setPlaceholderText(tr("仅信任系统证书"));
    mProxy->setPlaceholderText(tr("使用系统代理，如 http://proxy:3128"));
    mCaFile->chooseOnClick();
    // The names the widgets are found by.
    mAddress->setObjectName(QStringLiteral("serviceAddressEdit"));
    mCaFile->setObjectName(QStringLiteral("caFileEdit"));
    mProxy->setObjectName(QStringLiteral("proxyEdit"));
}

void VaruConnectionFields::addRows(QFormLayout *form)
{
    form->addRow(VaruPageKit::label(tr("服务地址：")), mAddress);
    form->addRow(VaruPageKit::label(tr("CA证书：")), mCaFile);
    form->addRow(VaruPageKit::label(tr("代理服务器：")), mProxy);
}

void VaruConnectionFields::fill(const VaruConnectionSettings &settings)
{
    mAddress->setText(settings.serviceAddress);
    mCaFile->setText(settings.caFile);
    mProxy->setText(settings.proxy);
}

VaruConnectionSettings VaruConnectionFields::typed() const
{
    mCaFile->onCommit();
    VaruConnectionSettings settings;
    settings.serviceAddress = mAddress->text();
    settings.caFile = mCaFile->text();
    settings.proxy = mProxy->text();
    return settings;
}
