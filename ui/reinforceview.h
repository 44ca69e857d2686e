/*
 * Declares VaruReinforceView, the hardening page: a QFrame holding the task table, the Add, Pause
 * and Delete buttons, a waiting spinner and the controller it exposes through controller(). Its
 * slots react to the buttons, to clicks and double clicks on table rows, to the outcome of adding
 * an APK and to the two links. It also overrides eventFilter to watch events of other objects.
 */
#pragma once

#include <QFrame>
#include <QModelIndex>

class QTableView;
class QToolButton;
class VaruReinforceController;
class WaitingSpinnerWidget;

// The hardening page: the task table with Add, Start/Pause and Delete.
class VaruReinforceView : public QFrame
{
    Q_OBJECT

public:
    explicit VaruReinforceView(QWidget *parent = nullptr);

    VaruReinforceController *controller() const { return mController; }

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
    void onCurselItemStateChanged(int state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *mAdd;
    QToolButton *mPause;
    QToolButton *mDelete;
    QTableView *mTable;
    VaruReinforceController *mController;
    WaitingSpinnerWidget *mSpinner;
};
