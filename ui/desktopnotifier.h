#pragma once

#include "tasks/apkinfo.h"

#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class QSystemTrayIcon;
class QWidget;
class VaruApkRecords;

// Tells the user that a task ended while they were working elsewhere: a desktop
// notification naming the APK and the result (the freedesktop notification service on the
// session bus, or the tray icon's message where there is none). Clicking it asks for the
// window. Nothing is said while the window is active, or when the user turned notices off.
class VaruDesktopNotifier : public QObject
{
    Q_OBJECT

public:
    VaruDesktopNotifier(QWidget *window, VaruApkRecords *records, QObject *parent = nullptr);

    // Shows a notice now; false when there is no way to show one.
    bool notify(const QString &summary, const QString &body);

signals:
    // A notice was clicked: the window is wanted.
    void sigActivate();

public slots:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);
    // Watches the tasks of rows first to last; of every row after a reset.
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onModelReset();

private:
    void watch(const QSharedPointer<VaruApkInfo> &task);
    void taskEnded(VaruApkInfo *task, VaruApkInfo::TaskState state);
    bool showInTray(const QString &summary, const QString &body);

    QWidget *mWindow;
    VaruApkRecords *mRecords;
    QSet<VaruApkInfo *> mWatched;
    QSet<uint> mShown;
    QSystemTrayIcon *mTray = nullptr;
};
