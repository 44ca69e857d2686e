/*
 * Declares the title bar: setters for tab visibility, current tab, account text and login action,
 * the tab-change signal, window-button slots, and the mouse overrides that drag the window.
 */
#pragma once

#include <QFrame>
#include <QPoint>

class QAction;
class QActionGroup;
class QLabel;
class QToolButton;

// The frameless window's own title bar: logo, page tabs, account, sign-in/out, help and
// the window buttons; dragging it moves the window.
class VaruTitleBar : public QFrame
{
    Q_OBJECT

public:
    explicit VaruTitleBar(QWidget *parent = nullptr);

    void setTabsVisible(bool visible);
    void setCurrentTab(int index);
    void setUin(const QString &uin);
    void setLoginAction(QAction *action);

    // Returns a copy of the list, with the buttons in tab order.
    QList<QToolButton *> tabButtons() const { return mTabButtons; }

signals:
    void sigCurSelTabChanged(int index);

public slots:
    void onTabActionTriggered(QAction *action);
    void onOpenHelpLink();
    void showSmall();
    void showMaxRestore();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QActionGroup *mTabs;
    QList<QToolButton *> mTabButtons;
    QLabel *mUin;
    QToolButton *mLogin;
    // Set on a left press and cleared on release or double-click; the offset is (-1, -1) when no
    // drag has begun.
    bool mDragging = false;
    QPoint mDragOffset{-1, -1};
};
