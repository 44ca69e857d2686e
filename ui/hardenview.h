#pragma once

#include "hardencontroller.h"

#include <QFrame>
#include <QModelIndex>
#include <QStringList>

class QTableView;
class QToolButton;
class WaitingSpinnerWidget;

// The hardening page: the task table with Add, Start/Pause, Delete and the removal of old
// records.
class VaruHardenView : public QFrame
{
    Q_OBJECT

public:
    explicit VaruHardenView(QWidget *parent = nullptr);

    VaruHardenController *controller() const { return mController; }

public slots:
    void onLoadUi();
    void onAdd();
    void onPause();
    void onDelete();
    void onAddApkFinish(bool succeed, const QString &tip);
    void onOpenOfficialWebsiteLink();
    void onOpenDetailsLink();
    void onItemClicked(const QModelIndex &index);
    void onItemDoubleClicked(const QModelIndex &index);
    void onCurselItemStateChanged(VaruHardenController::SelectionState state);
    // Adds APKs one after the other, in order, each as "添加应用" adds it; files that are not
    // APKs are left out and said once.
    void onAddApks(const QStringList &paths);
    // A finished task's row offers "打开输出目录".
    void onTableContextMenu(const QPoint &position);
    void onOpenOutputDir(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addNextApk();
    // Asks before the task of row is deleted here and on the service.
    void askToDelete(int row);
    // Asks before the records of more than days ago leave the list.
    void askToRemoveOld(int days);

    QStringList mWaitingApks;
    bool mAdding = false;
    QToolButton *mAdd;
    QToolButton *mPause;
    QToolButton *mDelete;
    QTableView *mTable;
    VaruHardenController *mController;
    WaitingSpinnerWidget *mSpinner;
};
