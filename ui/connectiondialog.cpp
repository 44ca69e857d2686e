/*
 * Builds the connection settings dialog: a form filled from the settings controller's current
 * connection, a red message label, and cancel and save buttons. Saving passes the typed values to
 * the controller and asks it to save. The dialog closes only when sigFlushResult reports success;
 * otherwise the controller's tip appears in the label.
 */
#include "connectiondialog.h"

#include "connectionfields.h"
#include "controllerset.h"
#include "pagekit.h"
#include "settingscontroller.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace VaruPageKit;

VaruConnectionDialog::VaruConnectionDialog(QWidget *parent)
    : QDialog(parent), mFields(new VaruConnectionFields(this)), mMessage(new QLabel)
{
    setObjectName(QStringLiteral("connectionDialog"));
    setWindowTitle(tr("连接设置"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 20);
    column->setSpacing(20);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(16);
    // VaruConnectionFields adds its own rows, so the fields and their order are set in that class,
    // not here.
    mFields->addRows(form);
    column->addLayout(form);
    mMessage->setObjectName(QStringLiteral("messageLabel"));
    mMessage->setWordWrap(true);
    column->addWidget(mMessage);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QToolButton *cancel
        = button(tr("取消"), ButtonStyle::White, QStringLiteral("cancelButton"), QSize(100, 36));
    QToolButton *save
        = button(tr("保存"), ButtonStyle::Blue, QStringLiteral("saveButton"), QSize(100, 36));
    buttons->addWidget(cancel);
    buttons->addSpacing(12);
    buttons->addWidget(save);
    column->addLayout(buttons);
    setStyleSheet(pageStyleSheet() + buttonStyleSheet()
        + themed(QStringLiteral("VaruConnectionDialog { background-color: #fafafa; }"
                                "#messageLabel { color: #e04848; font-size: 13px; }")));
    setMinimumWidth(620);

    // The fields are filled only after their rows exist, using the connection the settings
    // controller holds at this moment.
    mFields->fill(
        VaruControllerSet::instance()->controller<VaruSettingsController>()->connection());
    // Cancel rejects without passing anything to the controller.
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(save, &QToolButton::clicked, this, &VaruConnectionDialog::onSave);
}

void VaruConnectionDialog::onSave()
{
    auto *controller = VaruControllerSet::instance()->controller<VaruSettingsController>();
    // The typed values reach the controller before saveConnection(), so the save uses them.
    controller->setConnection(mFields->typed());
    // The connection is made before saveConnection(), so a result emitted during that call still
    // reaches onSaveResult. UniqueConnection keeps repeated saves from adding extra connections.
    connect(controller, &VaruSettingsController::sigFlushResult, this,
        &VaruConnectionDialog::onSaveResult, Qt::UniqueConnection);
    controller->saveConnection();
}

void VaruConnectionDialog::onSaveResult(bool succeed, const QString &tip)
{
    if (succeed)
        accept();
    else
        mMessage->setText(tip);
}
