/*
 * Tells the user when an APK task ends while the window is not active and notices are enabled.
 * Each task in the record model is watched once, tracked in mWatched, and a move from Running or
 * Queued to Completed or Failed leads to a notice. The notice goes to the freedesktop notification
 * service through an asynchronous Notify call on the session bus, or to a tray message when there
 * is no bus or the call fails. IDs the service returns go into mShown; the service's ActionInvoked
 * and NotificationClosed signals are checked against that set, so a click raises sigActivate only
 * for this program's own notices.
 */
#include "desktopnotifier.h"

#include "core/usermodel.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
// The service name also serves as the interface name, both in the signal subscriptions and in the
// Notify call.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

VaruDesktopNotifier::VaruDesktopNotifier(QWidget *window, VaruApkRecords *records, QObject *parent)
    : QObject(parent), mWindow(window), mRecords(records)
{
    // These subscriptions receive the signals for every notice the service shows, including other
    // programs' ones; the handlers filter them through mShown.
    QDBusConnection::sessionBus().connect(kService, kPath, kService,
        QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    QDBusConnection::sessionBus().connect(kService, kPath, kService,
        QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
    // Without a record model nothing is watched, and notices come only from direct calls to
    // notify().
    if (!mRecords)
        return;
    connect(
        mRecords, &QAbstractItemModel::rowsInserted, this, &VaruDesktopNotifier::onRowsInserted);
    connect(mRecords, &QAbstractItemModel::modelReset, this, &VaruDesktopNotifier::onModelReset);
    // Watches the rows already in the model when the notifier is created, since rowsInserted
    // reports only later rows.
    onModelReset();
}

void VaruDesktopNotifier::onRowsInserted(const QModelIndex &, int first, int last)
{
    for (int row = first; row <= last; ++row)
        watch(mRecords->recordAt(row));
}

void VaruDesktopNotifier::onModelReset()
{
    // With an empty model last is -1, so the loop does not run.
    onRowsInserted(QModelIndex(), 0, mRecords->rowCount() - 1);
}

void VaruDesktopNotifier::watch(const QSharedPointer<VaruApkInfo> &task)
{
    // A reset walks every row again, and this check keeps a task seen before from being connected
    // a second time and reported twice. A null task is skipped.
    if (!task || mWatched.contains(task.data()))
        return;
    VaruApkInfo *raw = task.data();
    mWatched.insert(raw);
    // Drops the raw pointer when the task goes away, so that a later task allocated at the same
    // address is still watched.
    connect(raw, &QObject::destroyed, this, [this, raw]() { mWatched.remove(raw); });
    connect(raw, &VaruApkInfo::sigApkTaskStateChanged, this,
        [this, raw](VaruApkInfo::TaskState newState, VaruApkInfo::TaskState oldState,
            VaruApkInfo::FileState) {
            // A step refused as it starts fails straight from the queue.
            const bool underWay = oldState == VaruApkInfo::TaskState::Running
                || oldState == VaruApkInfo::TaskState::Queued;
            // Only an end reached from Running or Queued counts: Queued to Failed notifies, while
            // a state change that does not come from either of these never does.
            if (underWay
                && (newState == VaruApkInfo::TaskState::Completed
                    || newState == VaruApkInfo::TaskState::Failed))
                taskEnded(raw, newState);
        });
}

void VaruDesktopNotifier::taskEnded(VaruApkInfo *task, VaruApkInfo::TaskState state)
{
    // Ends silently when the user is already looking at the window or has turned notices off.
    if (mWindow->isActiveWindow() || !VaruUserModel::instance()->notifyWhenDone())
        return;
    // The row's words for a finished task, its notice included; why, for a failed one.
    QString result = state == VaruApkInfo::TaskState::Completed ? task->displayStateText()
                                                                : task->failureText();
    // Falls back to a plain word when the task has no text, so the notice body is never empty.
    if (result.isEmpty())
        result = state == VaruApkInfo::TaskState::Completed ? tr("已完成") : tr("失败");
    notify(task->fileName(), result);
}

bool VaruDesktopNotifier::notify(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return showInTray(summary, body);
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The "default" action is a click on the notice itself.
    call << QStringLiteral("Varu") << uint(0) << QStringLiteral("varu") << summary << body
         << QStringList{QStringLiteral("default"), tr("打开Varu")} << QVariantMap() << int(-1);
    // The call is asynchronous, so this returns true before the outcome is known; a failure is
    // handled later by falling back to the tray.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, summary, body](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            const QDBusPendingReply<uint> reply = *done;
            if (reply.isError())
                showInTray(summary, body); // no notification service on this desktop
            else
                mShown.insert(reply.value());
        });
    return true;
}

bool VaruDesktopNotifier::showInTray(const QString &summary, const QString &body)
{
    // Returns false only when neither the bus nor a tray can show anything.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    // The tray icon is created on first use and then reused; its message clicks raise the same
    // sigActivate as a clicked desktop notice.
    if (!mTray) {
        mTray = new QSystemTrayIcon(QIcon(QStringLiteral(":/icon/logo")), this);
        connect(mTray, &QSystemTrayIcon::messageClicked, this, &VaruDesktopNotifier::sigActivate);
        mTray->show();
    }
    mTray->showMessage(summary, body);
    return true;
}

void VaruDesktopNotifier::onNotificationClosed(uint id, uint)
{
    // Forgets a closed notice, so an ID the service reuses later cannot trigger activation.
    mShown.remove(id);
}

void VaruDesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    // remove() is true only for one of this program's IDs, and it also forgets that ID, so a
    // second invocation on the same notice does nothing.
    if (mShown.remove(id) && action == QLatin1String("default"))
        emit sigActivate();
}
