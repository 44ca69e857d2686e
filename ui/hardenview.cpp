/*
 * Builds the hardening page: a banner of buttons, the task table over the controller's records,
 * and a row of tips with portal links. It forwards every user action to VaruHardenController and
 * reflects the selection state it reports in the start/pause and delete buttons. APKs from the
 * file dialog or from a drop wait in mWaitingApks. addNextApk hands over one at a time while
 * mAdding is set, and onAddApkFinish releases it and schedules the next. Confirmation boxes and
 * the row menu are non-modal, named objects, so opening one deletes any earlier one of the same
 * name.
 */
#include "hardenview.h"

#include "core/usermodel.h"
#include "filedialogs.h"
#include "hardencontroller.h"
#include "indicator.h"
#include "openfolder.h"
#include "pagekit.h"
#include "service/serviceurl.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"
#include "waitingspinnerwidget.h"

#include <QDesktopServices>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// @grey and @blue are not stylesheet syntax; this sheet is passed through VaruPageKit::themed
// before it is set.
const QString kPageStyle = QStringLiteral(
    "VaruHardenView { background-color: #fafafa; border: none; }"
    "#buttonBanner { background-color: #f0f0f0; }"
    "QToolButton[buttonStyle=\"white\"]:disabled { color: @grey; }"
    "QToolButton[buttonStyle=\"blue\"]:disabled { background-color: #7fb7e5; }"
    "#tipLabelTitle1, #tipLabelTitle2, #tipLabelTitle3 { color: @grey; font-size: 12px; }"
    "#tipButton1 {background: transparent; color: @blue; }"
    "#tipButton2 {background: transparent; color: @blue; }");

const QString kTableStyle = QStringLiteral(
    "QHeaderView::section { background-color: #fafcfc; color: black; font-size: 14px; border: none;"
    " border-top: 1px solid #e5e8ee; border-bottom: 1px solid #e5e8ee; }"
    "QTableView { background-color: #fafafa; color: #333333; font-size: 12px; border: none; "
    "outline: none; }"
    "QTableView::item { border-bottom: 1px solid #e5e8ee; padding-left: 8px; padding-right: 8px; }"
    "QTableView::item:selected { background-color: #f5f9ff; color: #333333; }");

// Wraps VaruPageKit::namedLabel with its third argument fixed to true.
QLabel *tipLabel(const QString &text, const char *objectName)
{
    return VaruPageKit::namedLabel(text, objectName, true);
}

// Makes a button that looks like a link: auto-raised, underlined 12 px text and a hand cursor.
QToolButton *linkButton(const QString &text, const char *objectName)
{
    auto *b = new QToolButton;
    b->setObjectName(QString::fromLatin1(objectName));
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    QFont font = b->font();
    font.setUnderline(true);
    font.setPixelSize(12);
    b->setFont(font);
    return b;
}

} // namespace

VaruHardenView::VaruHardenView(QWidget *parent) : QFrame(parent)
{
    VaruPageKit::initResources();
    using VaruPageKit::ButtonStyle;
    mAdd = VaruPageKit::button(
        tr("添加应用"), ButtonStyle::Blue, QStringLiteral("addButton"), QSize(100, 28));
    mPause = VaruPageKit::button(
        tr("暂停"), ButtonStyle::White, QStringLiteral("pauseButton"), QSize(80, 24));
    mPause->setToolTip(tr("开始/暂停(双击表单项同效)"));
    mDelete = VaruPageKit::button(
        tr("删除"), ButtonStyle::White, QStringLiteral("deleteButton"), QSize(80, 24));
    // Old records leave the list only when the user asks, one age at a time.
    QToolButton *clearOld = VaruPageKit::button(
        tr("清理记录"), ButtonStyle::White, QStringLiteral("clearOldButton"), QSize(80, 24));
    auto *ages = new QMenu(clearOld);
    ages->setObjectName(QStringLiteral("oldRecordsMenu"));
    // Each age gets its own action, and days is captured by value for its handler.
    for (const int days : {7, 30, 90, 365}) {
        QAction *age = ages->addAction(tr("删除%1天前的记录").arg(days));
        connect(age, &QAction::triggered, this, [this, days] { askToRemoveOld(days); });
    }
    clearOld->setMenu(ages);
    clearOld->setPopupMode(QToolButton::InstantPopup);

    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("buttonBanner"));
    banner->setFixedHeight(80);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(30, 0, 30, 0);
    bannerRow->setSpacing(0);
    bannerRow->addWidget(mAdd);
    bannerRow->addSpacing(20);
    bannerRow->addWidget(mPause);
    bannerRow->addSpacing(8);
    bannerRow->addWidget(mDelete);
    bannerRow->addStretch();
    bannerRow->addWidget(clearOld);

    mTable = new QTableView;
    mTable->setShowGrid(false);
    mTable->setSortingEnabled(false);
    mTable->setCornerButtonEnabled(false);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only one row can be chosen at a time, which matches the controller's single current row.
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mTable->verticalHeader()->hide();
    mTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mTable->verticalHeader()->setDefaultSectionSize(40);
    mTable->horizontalHeader()->setHighlightSections(false);
    // The fixed column widths are set by eventFilter on each resize; the last column also
    // stretches.
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->horizontalHeader()->setFixedHeight(28);
    mTable->setStyleSheet(kTableStyle);
    auto *tableArea = new QFrame;
    auto *tableBox = new QVBoxLayout(tableArea);
    tableBox->setContentsMargins(30, 20, 30, 20);
    tableBox->setSpacing(0);
    tableBox->addWidget(mTable);

    auto *tips = new QHBoxLayout;
    tips->setContentsMargins(0, 0, 0, 20);
    tips->addStretch();
    tips->addWidget(tipLabel(tr("更改专业版加固策略，需在"), "tipLabelTitle1"));
    QToolButton *console = linkButton(tr("官网控制台"), "tipButton1");
    tips->addWidget(console);
    tips->addWidget(tipLabel(tr("重新加固，加固工具会自动同步最新配置，此处"), "tipLabelTitle2"));
    QToolButton *details = linkButton(tr("了解详情"), "tipButton2");
    tips->addWidget(details);
    tips->addWidget(tipLabel(QStringLiteral("!"), "tipLabelTitle3"));
    tips->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setSpacing(0);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(banner);
    page->addWidget(tableArea, 1);
    page->addLayout(tips);
    setStyleSheet(VaruPageKit::themed(kPageStyle) + VaruPageKit::buttonStyleSheet());

    mController = new VaruHardenController(this);
    // The spinner covers the table while an APK is being added.
    mSpinner = WaitingSpinnerWidget::createForPage(mTable);

    // The table's filter handles resizes; the viewport's filter handles drags, drops and mouse
    // presses, because those events are delivered to the viewport.
    mTable->installEventFilter(this);
    mTable->viewport()->installEventFilter(this);
    // APKs dropped on the task list are added as "添加应用" adds them.
    mTable->setAcceptDrops(true);
    mTable->viewport()->setAcceptDrops(true);
    mTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        mTable, &QTableView::customContextMenuRequested, this, &VaruHardenView::onTableContextMenu);
    connect(mController, &VaruBaseController::sigLoadUi, this, &VaruHardenView::onLoadUi);
    connect(
        mController, &VaruHardenController::sigAddApkFinish, this, &VaruHardenView::onAddApkFinish);
    connect(mController, &VaruHardenController::sigCurSelStateChanged, this,
        &VaruHardenView::onCurselItemStateChanged);
    connect(mTable, &QTableView::clicked, this, &VaruHardenView::onItemClicked);
    connect(mTable, &QTableView::doubleClicked, this, &VaruHardenView::onItemDoubleClicked);
    connect(mAdd, &QToolButton::clicked, this, &VaruHardenView::onAdd);
    connect(mPause, &QToolButton::clicked, this, &VaruHardenView::onPause);
    connect(mDelete, &QToolButton::clicked, this, &VaruHardenView::onDelete);
    connect(console, &QToolButton::clicked, this, &VaruHardenView::onOpenOfficialWebsiteLink);
    connect(details, &QToolButton::clicked, this, &VaruHardenView::onOpenDetailsLink);
    // Nothing is chosen yet: nothing to start, pause or delete.
    onCurselItemStateChanged(VaruHardenController::SelectionState::NoTask);
    // All signals are connected before this call, so a load it triggers reaches onLoadUi.
    mController->loadUiIfLoggedIn();
    // The names the widgets are found by.
    mTable->setObjectName(QStringLiteral("table"));
    mSpinner->setObjectName(QStringLiteral("spinner"));
}

void VaruHardenView::onLoadUi()
{
    // The table gets its model only when the page loads.
    mTable->setModel(mController->apkRecords());
}

void VaruHardenView::onAdd()
{
    const QString last = mController->lastApkPath();
    // The dialog opens in the folder of the last APK added, or at the dialog's default when none
    // has been added yet.
    const QString start = last.isEmpty() ? QString() : QFileInfo(last).absolutePath();
    const QString path
        = VaruFileDialogs::openFileName(this, tr("打开APK文件"), start, tr("APK文件 (*.apk)"));
    if (path.isEmpty())
        return;
    // The dialog's choice goes to the checks whatever it is: they say what is wrong with it.
    mWaitingApks << path;
    addNextApk();
}

void VaruHardenView::onAddApks(const QStringList &paths)
{
    // Only existing files with an apk suffix, in any case, are kept; "App.APK" passes, while a
    // folder or a .zip counts as ignored.
    int ignored = 0;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        if (file.isFile() && file.suffix().compare(QLatin1String("apk"), Qt::CaseInsensitive) == 0)
            mWaitingApks << path;
        else
            ++ignored;
    }
    if (ignored > 0)
        VaruIndicator::showMessage(mTable, tr("已忽略%1个不是APK的文件").arg(ignored));
    addNextApk();
}

void VaruHardenView::addNextApk()
{
    // Only one APK is with the controller at a time; the others wait in the list.
    if (mAdding || mWaitingApks.isEmpty())
        return;
    mAdding = true;
    mSpinner->start();
    // The add button stays disabled until onAddApkFinish runs.
    mAdd->setEnabled(false);
    mController->addApk(mWaitingApks.takeFirst());
}

void VaruHardenView::onTableContextMenu(const QPoint &position)
{
    // The row under the cursor, not the selected row, decides whether a menu appears and what it
    // opens.
    const int row = mTable->indexAt(position).row();
    const QSharedPointer<VaruApkInfo> task = mController->apkRecords()->recordAt(row);
    // A task that got as far as its download, finished now or before a restart, and not
    // under way again.
    if (!task || task->fileState() < VaruApkInfo::FileState::Downloaded
        || task->taskState() == VaruApkInfo::TaskState::Queued
        || task->taskState() == VaruApkInfo::TaskState::Running)
        return;
    // Any open row menu is deleted first, so only one exists at a time.
    delete findChild<QMenu *>(QStringLiteral("rowMenu"));
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    // The menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *open = menu->addAction(tr("打开输出目录"));
    open->setObjectName(QStringLiteral("openOutputAction"));
    // The action captures the row under the click, so later selection changes do not affect it.
    connect(open, &QAction::triggered, this, [this, row] { onOpenOutputDir(row); });
    menu->popup(mTable->viewport()->mapToGlobal(position));
}

void VaruHardenView::onOpenOutputDir(int row)
{
    const QSharedPointer<VaruApkInfo> task = mController->apkRecords()->recordAt(row);
    if (!task)
        return;
    // Where the task's hardened APK went; the output folder when that is not known.
    const QString file = task->hardenedFilePath();
    // When the task has a hardened file path, its folder is opened; otherwise the user's output
    // folder is.
    VaruOpenFolder::open(
        file.isEmpty() ? VaruUserModel::instance()->outputDir() : QFileInfo(file).absolutePath(),
        this);
}

void VaruHardenView::onPause()
{
    mController->toggleCurrentTask();
}

void VaruHardenView::onDelete()
{
    askToDelete(mController->currentRow());
}

void VaruHardenView::askToRemoveOld(int days)
{
    // The records are counted first; with none, a short message is shown instead of a question.
    const int count = mController->oldRecordCount(days);
    if (count == 0) {
        VaruIndicator::showMessage(mTable, tr("没有%1天前的记录").arg(days));
        return;
    }
    // Any earlier clean-up question is deleted before a new one is made.
    delete findChild<QMessageBox *>(QStringLiteral("clearOldQuestion"));
    auto *box = new QMessageBox(QMessageBox::Question, tr("清理记录"),
        tr("确定从列表中删除%1条%2天前的记录？进行中的任务不受影响，服务端的记录不会删除。")
            .arg(count)
            .arg(days),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("clearOldQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *yes = box->addButton(tr("删除"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("confirmClearButton"));
    box->addButton(tr("取消"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelClearButton"));
    // The default is the last entry of buttons(), and the cancel button was added last, so
    // pressing Enter keeps the records.
    box->setDefaultButton(qobject_cast<QPushButton *>(box->buttons().last()));
    // The confirm button's pointer is captured and compared with the clicked one; any other answer
    // does nothing.
    connect(box, &QMessageBox::buttonClicked, this, [this, yes, days](QAbstractButton *button) {
        if (button == yes)
            mController->removeOldRecords(days);
    });
    // open() returns at once, and the answer arrives through buttonClicked.
    box->open();
}

void VaruHardenView::askToDelete(int row)
{
    const QSharedPointer<VaruApkInfo> task = mController->apkRecords()->recordAt(row);
    if (!task)
        return;
    delete findChild<QMessageBox *>(QStringLiteral("deleteQuestion"));
    auto *box = new QMessageBox(QMessageBox::Question, tr("删除"),
        tr("确定删除 %1？正在进行的任务将被停止，服务端的记录也会删除。").arg(task->fileName()),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("deleteQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *yes = box->addButton(tr("删除"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("confirmDeleteButton"));
    box->addButton(tr("取消"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelDeleteButton"));
    // As in askToRemoveOld, the default is the last button added, so Enter cancels.
    box->setDefaultButton(qobject_cast<QPushButton *>(box->buttons().last()));
    // The task asked about is deleted, whichever row is current when the answer comes.
    const QString md5 = task->md5();
    connect(box, &QMessageBox::buttonClicked, this, [this, yes, md5](QAbstractButton *button) {
        if (button == yes)
            mController->deleteTask(md5);
    });
    box->open(); // not exec(): the tasks go on while the question is up
}

void VaruHardenView::onAddApkFinish(bool succeed, const QString &tip)
{
    // The add-in-flight state is reset whatever the outcome, which lets addNextApk run again.
    mSpinner->stop();
    mAdd->setEnabled(true);
    mAdding = false;
    if (!succeed)
        VaruIndicator::showMessage(mTable, tip);
    else if (mTable->model() && mTable->model()->rowCount() > 0) {
        // The new row is the last: shown even at the bottom of a long list, once the table
        // has laid out the rows it was just given.
        mTable->doItemsLayout();
        // For example, with 12 rows it scrolls to the row at index 11.
        mTable->scrollTo(mTable->model()->index(mTable->model()->rowCount() - 1, 0));
    }
    // The next dropped APK, once this call has returned.
    if (!mWaitingApks.isEmpty())
        QMetaObject::invokeMethod(this, &VaruHardenView::addNextApk, Qt::QueuedConnection);
}

void VaruHardenView::onOpenOfficialWebsiteLink()
{
    // portalUrl builds the portal address for this path.
    QDesktopServices::openUrl(portalUrl(QStringLiteral("/ms/reinforce/list")));
}

void VaruHardenView::onOpenDetailsLink()
{
    QDesktopServices::openUrl(portalUrl(QStringLiteral("/developer/article/1154610")));
}

void VaruHardenView::onItemClicked(const QModelIndex &index)
{
    // Clicking a row makes it current; the controller ignores the row that is already current.
    mController->setCurrentRow(index.row());
}

void VaruHardenView::onItemDoubleClicked(const QModelIndex &index)
{
    // A double click starts or pauses the row, as the pause button does.
    mController->toggleTask(index.row());
}

void VaruHardenView::onCurselItemStateChanged(VaruHardenController::SelectionState state)
{
    switch (state) {
    case VaruHardenController::SelectionState::Startable:
        mPause->setText(tr("开始"));
        mPause->setEnabled(true);
        mDelete->setEnabled(true);
        break;
    case VaruHardenController::SelectionState::Busy:
        mPause->setText(tr("暂停"));
        mPause->setEnabled(true);
        mDelete->setEnabled(true);
        break;
    case VaruHardenController::SelectionState::Done:
        // The button keeps its last text, but it is disabled because there is nothing to start or
        // pause.
        mPause->setEnabled(false);
        mDelete->setEnabled(true);
        break;
    case VaruHardenController::SelectionState::NoTask:
        // No current task (deleted, or a click beside the rows): nothing to start, pause or
        // delete, and no word left over from a task that is gone.
        mPause->setText(tr("暂停"));
        mPause->setEnabled(false);
        mDelete->setEnabled(false);
        break;
    }
}

bool VaruHardenView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mTable && event->type() == QEvent::Resize) {
        // Column widths are in tenths of the width left after the 300 px of fixed columns. For a
        // width of 800, a is 50, which gives 150, 150, 70, 80, 150 and 200, adding up to 800.
        const int a = (mTable->width() - 300) / 10;
        const int widths[] = {3 * a, 3 * a, 70, 80, 150, 4 * a};
        for (int column = 0; column < 6; ++column)
            mTable->setColumnWidth(column, widths[column]);
    } else if (watched == mTable->viewport()
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto *drag = static_cast<QDropEvent *>(event);
        // Only drags that carry URLs are accepted and consumed; others go on to the table.
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (watched == mTable->viewport() && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        QStringList paths;
        for (const QUrl &url : drop->mimeData()->urls()) {
            // Non-local URLs are dropped here, and onAddApks then filters out what is not an APK
            // file.
            if (url.isLocalFile())
                paths << url.toLocalFile();
        }
        drop->acceptProposedAction();
        onAddApks(paths);
        return true;
    } else if (watched == mTable->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A left press first clears the selection. On release, clicked sets the row again if the
        // press hit one, so a press beside the rows leaves nothing chosen.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::LeftButton)
            mController->setCurrentRow(-1);
    }
    // Events not consumed above still reach the table's own handling.
    return false;
}
