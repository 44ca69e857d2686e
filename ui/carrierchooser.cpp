#include "carrierchooser.h"

#include "apk/channels/channelcarrier.h"
#include "pagekit.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

VaruCarrierChooser::VaruCarrierChooser(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("carrierChooser"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setToolTip(tr("渠道写入位置：清单的 meta-data，或签名块中的渠道格式（可多选）"));
    // Drawn as the page's other small buttons, with room for the menu's arrow.
    setStyleSheet(VaruPageKit::themed(QStringLiteral(
        "QToolButton { background-color: white; border: 1px solid @grey; border-radius: 2px; "
        "color: #333333; font-size: 13px; padding: 0 20px 0 8px; }"
        "QToolButton::menu-indicator { subcontrol-origin: padding; "
        "subcontrol-position: center right; right: 6px; }")));
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("carrierMenu"));
    for (const QString &name : VaruChannelCarriers::names()) {
        QAction *action = menu->addAction(name);
        action->setCheckable(true);
        action->setData(name);
        action->setObjectName(QStringLiteral("carrier-") + name);
        connect(action, &QAction::toggled, this, &VaruCarrierChooser::onToggled);
        mActions << action;
    }
    setMenu(menu);
    setCarriers(QString());
}

QString VaruCarrierChooser::carriers() const
{
    QStringList chosen;
    for (const QAction *action : mActions) {
        if (action->isChecked())
            chosen << action->data().toString();
    }
    return chosen.join(QLatin1Char(','));
}

bool VaruCarrierChooser::metaData() const
{
    return mActions.first()->isChecked();
}

void VaruCarrierChooser::setCarriers(const QString &carriers)
{
    QList<VaruChannelCarrier> parsed;
    QString bad;
    if (!VaruChannelCarriers::parse(carriers, &parsed, &bad) || parsed.isEmpty())
        parsed = {VaruChannelCarrier::MetaData};
    // The menu lists the carriers in the order of their values.
    for (int i = 0; i < mActions.size(); ++i) {
        const QSignalBlocker quiet(mActions[i]);
        mActions[i]->setChecked(parsed.contains(static_cast<VaruChannelCarrier>(i)));
    }
    showChoice();
}

void VaruCarrierChooser::onToggled()
{
    // The last carrier cannot be taken away: a channel must go somewhere.
    if (carriers().isEmpty()) {
        auto *action = qobject_cast<QAction *>(sender());
        const QSignalBlocker quiet(action);
        if (action)
            action->setChecked(true);
        return;
    }
    showChoice();
    emit sigCarriersChanged(carriers());
}

void VaruCarrierChooser::showChoice()
{
    const QString text = carriers().replace(QLatin1Char(','), QStringLiteral(" + "));
    setText(text);
    // As tall as the line edits beside it; as wide as its style sheet says the choice needs.
    setFixedHeight(26);
    setMinimumWidth(sizeHint().width());
}
