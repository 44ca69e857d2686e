/*
 * Exercises the hardening page's task table, buttons, menus and dialogs against one simulated
 * service kept for all cases. Files are chosen through mAnswers, installed once in place of the
 * file dialog, and added with the page's own add button while a spy waits for sigAddApkFinish. The
 * user model and its records outlive each case, so init signs the page's usual account back in
 * whenever a case signed out, and cases that switch language, account or signing and packing
 * settings put them back before they end. Helpers make numbered APKs, answer the delete question,
 * count uploads from the simulator's exchanges and wait for tasks to be downloaded.
 */
#include "core/usermodel.h"
#include "service/apkscanner.h"
#include "service/request.h"
#include "service/requestqueue.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/blockcheck.h"
#include "tests/fixtures/records.h"
#include "tests/fixtures/simfixture.h"
#include "tests/ui/language.h"
#include "tests/ui/uitest.h"
#include "ui/controllerset.h"
#include "ui/hardencontroller.h"
#include "ui/hardenview.h"
#include "ui/waitingspinnerwidget.h"

#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace VaruUiTest;

class TestHardenPage : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::SimFixture mFixture;
    // Installed once in initTestCase; add sets file before each onAdd, and filters keeps the
    // filter of every dialog opened, so pageParts reads the last one.
    Answers mAnswers;
    // Numbers the APKs made: the first newApk gives app1.apk with version name 2.1.
    int mApks = 0;
    // Gives each removeOldRecords row an account of its own: 30001 for the first row, 30002 for
    // the next.
    int mOldRecordAccounts = 0;
    // Records of whichever account is signed in at the moment of the call.
    VaruApkRecords *records() { return VaruUserModel::instance()->apkRecords(); }

    QString newApk()
    {
        VaruFixtures::ApkSpec shape;
        shape.versionName = QStringLiteral("2.%1").arg(++mApks);
        return VaruFixtures::makeApk(
            mFixture.home.path(), QStringLiteral("app%1.apk").arg(mApks), shape);
    }
    // Adds through the page's own button and file choice; waits for the reading to end.
    void add(VaruHardenView &view, const QString &path)
    {
        mAnswers.file = path;
        // The spy is made before onAdd in case the finish is emitted during the call; wait only
        // runs when nothing has arrived yet.
        QSignalSpy finished(view.controller(), &VaruHardenController::sigAddApkFinish);
        view.onAdd();
        if (finished.isEmpty())
            QVERIFY(finished.wait(60000));
    }

    // Shows view and adds a new APK that is only hardened and downloaded; returns its row.
    int startHardening(VaruHardenView &view)
    {
        // One poll per task, and neither signing nor packing, so a task ends once its hardened APK
        // is downloaded.
        mFixture.sim.setPollsUntilDone(1);
        VaruUserModel::instance()->setAutoSign(false);
        VaruUserModel::instance()->setAutoPack(false);
        view.resize(1000, 600);
        view.show();
        add(view, newApk());
        // A new record goes to the end of the table, so its row is the last.
        return records()->rowCount() - 1;
    }
    // Answers the page's "删除" question with 删除.
    static void confirmDelete(VaruHardenView &view)
    {
        // The question is a child of the view, found by name, and answered by clicking its confirm
        // button.
        child<QPushButton>(child<QMessageBox>(&view, "deleteQuestion"), "confirmDeleteButton")
            ->click();
    }
    int uploads() const
    {
        int count = 0;
        for (const auto &exchange : mFixture.sim.exchanges())
            count += exchange.fileBytes > 0 ? 1 : 0;
        return count;
    }
    static bool downloaded(const QSharedPointer<VaruApkInfo> &task)
    {
        // Polls for both states together for up to a minute and returns false on timeout, so
        // callers wrap it in QVERIFY.
        return QTest::qWaitFor(
            [&] {
                return task->taskState() == VaruApkInfo::TaskState::Completed
                    && task->fileState() == VaruApkInfo::FileState::Downloaded;
            },
            60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mFixture.start());
        mFixture.sim.setSignOutput(false);
        // Quick polls; waits end only when the service answers, however slow the machine.
        VaruApkScanner::instance()->setTickMillisecondsForTesting(50, 0);
        // Installed once: every later dialog in every case is answered from mAnswers.
        mAnswers.install();
    }
    void init()
    {
        // A case that signed out leaves the next one signed out, so the usual account and folder
        // are restored here.
        if (!VaruUserModel::instance()->isLoggedIn()) {
            VaruUserModel::instance()->login(QStringLiteral("10086"), QStringLiteral("@session"));
            VaruUserModel::instance()->setOutputDir(mFixture.outputDir);
        }
        // Two polls per task unless a case sets its own count.
        mFixture.sim.setPollsUntilDone(2);
    }
    void cleanup() { useLanguage(QString()); }

    void addingApks()
    {
        VaruHardenView view;
        view.resize(1000, 600);
        view.show();
        const QString apk = newApk();
        mAnswers.file = apk;
        QSignalSpy finished(view.controller(), &VaruHardenController::sigAddApkFinish);
        view.onAdd();
        QVERIFY(!child<QToolButton>(&view, "addButton")->isEnabled()); // one reading at a time
        QVERIFY(child<WaitingSpinnerWidget>(&view, "spinner")->isSpinning());
        QVERIFY(finished.wait(60000));
        QVERIFY(child<QToolButton>(&view, "addButton")->isEnabled());
        QCOMPARE(records()->rowCount(), 1);
        QCOMPARE(records()->recordAt(0)->filePath(), apk);

        // The same path again is refused with a message over the table, and the row count stays at
        // 1.
        add(view, apk);
        QCOMPARE(messages(child<QTableView>(&view, "table")), QStringList{"请勿重复添加应用"});
        QCOMPARE(records()->rowCount(), 1);

        add(view, mFixture.home.filePath(QStringLiteral("gone.apk")));
        QVERIFY(
            messages(child<QTableView>(&view, "table")).contains(QStringLiteral("Apk路径不存在")));
        // A file with the .apk extension but other content, for the parse failure message.
        QFile junk(mFixture.home.filePath(QStringLiteral("junk.apk")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an apk");
        junk.close();
        add(view, junk.fileName());
        QVERIFY(
            messages(child<QTableView>(&view, "table")).contains(QStringLiteral("Apk解析失败")));
        QCOMPARE(records()->rowCount(), 1);

        // A cancelled dialog changes nothing.
        mAnswers.file.clear();
        // With an empty answer no reading starts, so the add button is enabled at once.
        view.onAdd();
        QVERIFY(child<QToolButton>(&view, "addButton")->isEnabled());
        // Waits for the first task to finish, so that no task of this case is still running when
        // the next one starts.
        QTRY_VERIFY_WITH_TIMEOUT(
            records()->recordAt(0)->taskState() == VaruApkInfo::TaskState::Completed, 120000);
    }

    // An APK still being read when its account signs out never lands in the next account.
    void readingDroppedAtSignOut()
    {
        auto *controller = VaruControllerSet::instance()->controller<VaruHardenController>();
        QSignalSpy finished(controller, &VaruHardenController::sigAddApkFinish);
        const QString first = newApk();
        controller->addApk(first);
        // Signs out while the first APK is still being read and signs another account in straight
        // away.
        VaruUserModel::instance()->logout();
        VaruUserModel::instance()->login(QStringLiteral("20086"), QStringLiteral("@other"));
        VaruUserModel::instance()->setOutputDir(mFixture.outputDir);
        const QString second = newApk(); // read after the first: its end comes later
        controller->addApk(second);
        // The checks run once a finish has arrived; only the second APK ends up in the new
        // account's list.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
        QCOMPARE(finished.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(records()->rowCount(), 1, 60000);
        QCOMPARE(records()->recordAt(0)->filePath(), second);
        QVERIFY(!records()->containsFilePath(first));
        // Leaves the second account; init signs the usual one back in for the next case.
        VaruUserModel::instance()->logout();
    }

    void selectionStates_data()
    {
        QTest::addColumn<VaruApkInfo::TaskState>("taskState");
        QTest::addColumn<VaruApkInfo::FileState>("fileState");
        QTest::addColumn<bool>("autoSign");
        QTest::addColumn<int>("state");
        QTest::newRow("queued") << VaruApkInfo::TaskState::Queued << VaruApkInfo::FileState::Waiting
                                << false << int(VaruHardenController::SelectionState::Busy);
        QTest::newRow("running") << VaruApkInfo::TaskState::Running
                                 << VaruApkInfo::FileState::Uploaded << false
                                 << int(VaruHardenController::SelectionState::Busy);
        QTest::newRow("paused") << VaruApkInfo::TaskState::Paused
                                << VaruApkInfo::FileState::Uploaded << false
                                << int(VaruHardenController::SelectionState::Startable);
        QTest::newRow("failed") << VaruApkInfo::TaskState::Failed
                                << VaruApkInfo::FileState::Hardened << false
                                << int(VaruHardenController::SelectionState::Startable);
        // A downloaded task is done only when signing is off; with signing on it is still
        // startable, since signing remains to be done.
        QTest::newRow("downloaded, signing off")
            << VaruApkInfo::TaskState::Completed << VaruApkInfo::FileState::Downloaded << false
            << int(VaruHardenController::SelectionState::Done);
        QTest::newRow("downloaded, signing on")
            << VaruApkInfo::TaskState::Completed << VaruApkInfo::FileState::Downloaded << true
            << int(VaruHardenController::SelectionState::Startable);
        QTest::newRow("uploaded") << VaruApkInfo::TaskState::Completed
                                  << VaruApkInfo::FileState::Uploaded << false
                                  << int(VaruHardenController::SelectionState::Startable);
    }
    void selectionStates()
    {
        QFETCH(VaruApkInfo::TaskState, taskState);
        QFETCH(VaruApkInfo::FileState, fileState);
        QFETCH(bool, autoSign);
        QFETCH(int, state);
        VaruUserModel::instance()->setAutoSign(autoSign);
        // selectionState is static but reads the user model's autoSign, which is why the row sets
        // it first.
        QCOMPARE(int(VaruHardenController::selectionState(taskState, fileState)), state);
        // Put back so later cases start with signing off.
        VaruUserModel::instance()->setAutoSign(false);
    }

    // Double-clicking a running task pauses it, double-clicking again resumes it; a click
    // below the rows leaves no current task.
    void startPauseAndSelection()
    {
        // A poll count so high that the task stays at the service for the whole case.
        mFixture.sim.setPollsUntilDone(1000000);
        VaruHardenView view;
        view.resize(1000, 600);
        view.show();
        add(view, newApk());
        const int row = records()->rowCount() - 1;
        QSharedPointer<VaruApkInfo> task = records()->recordAt(row);
        // Once Uploaded the task is running at the service, so it can be paused.
        QTRY_COMPARE_WITH_TIMEOUT(task->fileState(), VaruApkInfo::FileState::Uploaded, 60000);
        view.onItemClicked(records()->index(row, 0));
        QCOMPARE(child<QToolButton>(&view, "pauseButton")->text(), QStringLiteral("暂停"));
        // Each double-click flips the task between Running and Paused, and the button text follows
        // it.
        view.onItemDoubleClicked(records()->index(row, 0));
        QCOMPARE(child<QToolButton>(&view, "pauseButton")->text(), QStringLiteral("开始"));
        QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Paused);
        view.onItemDoubleClicked(records()->index(row, 0));
        QCOMPARE(child<QToolButton>(&view, "pauseButton")->text(), QStringLiteral("暂停"));
        QCOMPARE(task->taskState(), VaruApkInfo::TaskState::Running);

        QWidget *viewport = child<QTableView>(&view, "table")->viewport();
        // Clicks 5 pixels above the viewport's bottom edge, below the few rows listed, which
        // clears the current row.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 5));
        QCOMPARE(view.controller()->currentRow(), -1);
        const int rows = records()->rowCount();
        view.onDelete(); // nothing current: nothing deleted
        QCOMPARE(records()->rowCount(), rows);

        // Signing out stops the work; the table is empty until the next sign-in.
        VaruUserModel::instance()->logout();
        // Sign-out leaves no running task in the queue and an empty table.
        QCOMPARE(view.controller()->queue()->runningCount(), 0);
        QCOMPARE(records()->rowCount(), 0);
        // Waits until no request object is left alive, so none of this case's requests reach the
        // next.
        QTRY_COMPARE_WITH_TIMEOUT(VaruRequest::liveCount(), 0, 10000);
    }

    // After 删除 nothing is current: the buttons offer nothing and say nothing of the task
    // that is gone, whether it was paused beside a running one or running itself.
    void deleteLeavesNothingCurrent_data()
    {
        QTest::addColumn<bool>("deleteRunning");
        QTest::newRow("a paused task, another running") << false;
        QTest::newRow("the running task") << true;
    }
    void deleteLeavesNothingCurrent()
    {
        QFETCH(bool, deleteRunning);
        mFixture.sim.setPollsUntilDone(1000000); // hardening never ends meanwhile
        VaruHardenView view;
        view.resize(1000, 600);
        view.show();
        QToolButton *pause = child<QToolButton>(&view, "pauseButton");
        QToolButton *remove = child<QToolButton>(&view, "deleteButton");
        add(view, newApk());
        const int first = records()->rowCount() - 1;
        const QSharedPointer<VaruApkInfo> running = records()->recordAt(first);
        // The first task has to be running at the service before the second is added.
        QTRY_COMPARE_WITH_TIMEOUT(running->fileState(), VaruApkInfo::FileState::Uploaded, 60000);
        add(view, newApk());
        const int second = records()->rowCount() - 1;
        // Either the running first task is chosen, or the second is paused by double-click and
        // left current.
        if (deleteRunning) {
            view.onItemClicked(records()->index(first, 0));
            QCOMPARE(pause->text(), QStringLiteral("暂停"));
        } else {
            view.onItemDoubleClicked(records()->index(second, 0));
            QCOMPARE(pause->text(), QStringLiteral("开始"));
        }
        remove->click();
        confirmDelete(view);
        QCOMPARE(view.controller()->currentRow(), -1);
        // After the delete the pause button goes back to its default text and, like the delete
        // button, is disabled.
        QCOMPARE(pause->text(), QStringLiteral("暂停"));
        QVERIFY(!pause->isEnabled());
        QVERIFY(!remove->isEnabled());
        // Deleting the paused task leaves the other one running.
        if (!deleteRunning)
            QCOMPARE(running->taskState(), VaruApkInfo::TaskState::Running);
        // Choosing a row again brings the buttons back.
        view.onItemClicked(records()->index(records()->rowCount() - 1, 0));
        QVERIFY(pause->isEnabled() && remove->isEnabled());
        VaruUserModel::instance()->logout();
        QTRY_COMPARE_WITH_TIMEOUT(VaruRequest::liveCount(), 0, 10000);
    }

    void deleteAlsoOnTheService()
    {
        VaruHardenView view;
        view.show();
        add(view, newApk());
        const int row = records()->rowCount() - 1;
        const QString md5 = records()->recordAt(row)->md5();
        view.onItemClicked(records()->index(row, 0));
        // Clears the record of exchanges, so only the ones after the delete are searched.
        mFixture.sim.clearExchanges();
        view.onDelete();
        confirmDelete(view);
        QCOMPARE(view.controller()->currentRow(), -1);
        auto deletedOnService = [&] {
            for (const auto &exchange : mFixture.sim.exchanges()) {
                // The delete request carries two fields, the action "appDel" first and the task's
                // md5 second; the values are std::string, hence the conversion.
                if (exchange.fields.size() == 2 && exchange.fields[0].second == "appDel"
                    && exchange.fields[1].second == md5.toStdString())
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(deletedOnService(), 10000);
        // The deleted md5 is gone from every row of the list.
        for (int r = 0; r < records()->rowCount(); ++r)
            QVERIFY(records()->recordAt(r)->md5() != md5);
    }

    // Every row is drawn, not only the first (a header style once limited the rows drawn).
    void allRowsDrawn()
    {
        // Four made records with distinct keys and times, enough that the last row sits well below
        // the first.
        for (int i = 0; i < 4; ++i)
            records()->updateRecord(
                VaruFixtures::makeRecord(QStringLiteral("ROW%1").arg(i), 100 + i));
        VaruHardenView view;
        view.resize(1000, 600);
        view.show();
        QTableView *table = child<QTableView>(&view, "table");
        const int last = records()->rowCount() - 1;
        // Grabs just the last row's first cell; a blank row would give one or two colours, while
        // text and borders give more than three.
        const QRect rect = table->visualRect(records()->index(last, 0));
        const QImage image = table->viewport()->grab(rect).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 3, "the last row is blank");
    }

    // APKs dropped on the task list are added in order, each through the checks of
    // "添加应用"; what is not an APK is left out and said once.
    void droppedFiles()
    {
        mFixture.sim.setPollsUntilDone(1000000); // they stay at the service meanwhile
        VaruHardenView view;
        view.resize(1000, 600);
        view.show();
        const QString first = newApk();
        const QString second = newApk();
        const QString notes = mFixture.home.filePath(QStringLiteral("notes.txt"));
        QVERIFY(VaruFixtures::writeFile(notes, "not an APK"));
        QTableView *table = child<QTableView>(&view, "table");
        const int before = records()->rowCount();
        // Drops the first APK, a text file, the first APK again and the second APK, in that order.
        QVERIFY(dropFiles(table->viewport(), {first, notes, first, second}));
        // The text file is left out at drop time, before any reading, with one message counting
        // it.
        QCOMPARE(messages(table), QStringList{"已忽略1个不是APK的文件"});
        // The repeated first APK is refused during reading with the same message as 添加应用.
        QTRY_VERIFY_WITH_TIMEOUT(
            messages(table).contains(QStringLiteral("请勿重复添加应用")), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(records()->rowCount(), before + 2, 60000);
        // The two APKs are listed in drop order.
        QCOMPARE(records()->recordAt(before)->filePath(), first);
        QCOMPARE(records()->recordAt(before + 1)->filePath(), second);
        // The add button comes back only once every dropped file has been read.
        QTRY_VERIFY(child<QToolButton>(&view, "addButton")->isEnabled());
    }

    // A failed row's tooltip says why, with the failure's code, until the task is tried again
    // (here a download cut off by the file host).
    void failedRowSaysWhy()
    {
        mFixture.sim.setPollsUntilDone(1);
        // The simulated file host drops its connections, so the download fails.
        mFixture.sim.setFault(VaruSimulator::Endpoint::File, VaruSimulator::Fault::Drop);
        VaruHardenView view;
        view.show();
        add(view, newApk());
        const int row = records()->rowCount() - 1;
        const QSharedPointer<VaruApkInfo> task = records()->recordAt(row);
        QTRY_COMPARE_WITH_TIMEOUT(task->taskState(), VaruApkInfo::TaskState::Failed, 60000);
        // Faults are cleared before the retry, so that the retry can succeed.
        mFixture.sim.clearFaults();
        const QModelIndex status = records()->index(row, VaruApkRecords::StatusColumn);
        QCOMPARE(records()->data(status).toString(), QStringLiteral("网络异常"));
        // The tooltip gives the status with the failure's code in parentheses, then the reason on
        // a second line.
        QCOMPARE(records()->data(status, Qt::ToolTipRole).toString(),
            QStringLiteral("网络异常 (3)\n服务器中断了连接"));
        // The first column shows the same tooltip as the status column.
        QCOMPARE(records()->data(records()->index(row, 0), Qt::ToolTipRole).toString(),
            records()->data(status, Qt::ToolTipRole).toString());
        view.onItemDoubleClicked(records()->index(row, 0)); // tried again
        // Retrying clears the tooltip at once: the role returns an invalid value.
        QVERIFY(!records()->data(status, Qt::ToolTipRole).isValid());
        QTRY_COMPARE_WITH_TIMEOUT(task->taskState(), VaruApkInfo::TaskState::Completed, 60000);
    }

    // A finished task's row offers its output folder; an unfinished one offers nothing.
    void openOutputFolder()
    {
        // Stands in for the desktop's folder opener and records the folders it is asked to open.
        FakeOpener desktop(0);
        VaruHardenView view;
        QTableView *table = child<QTableView>(&view, "table");
        const int row = startHardening(view);
        const QSharedPointer<VaruApkInfo> task = records()->recordAt(row);
        const QPoint at = table->visualRect(records()->index(row, 1)).center();
        // Asked while the task is still being hardened, the page makes no row menu.
        view.onTableContextMenu(at); // still being hardened
        QVERIFY(!view.findChild<QMenu *>(QStringLiteral("rowMenu")));
        QVERIFY(downloaded(task));
        // A real context-menu event sent to the viewport, so the view's own event path builds the
        // menu.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &click);
        QMenu *menu = child<QMenu>(&view, "rowMenu");
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("打开输出目录"));
        menu->actions().first()->trigger();
        // The folder asked for is the output folder set in init.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.asked(), QStringList{mFixture.outputDir}, 10000);
        QTest::qWait(0); // the opener's end is handled
        // A successful open shows no message box.
        QVERIFY(!view.findChild<QMessageBox *>(QStringLiteral("openFolderMessage")));
    }

    // A second copy of a listed APK (the same bytes under another path) is refused, naming
    // the row it repeats; it is never uploaded.
    void duplicateByContent_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        // first.apk is shown as row 2 because the row counts from 1 and startHardening's APK is
        // row 1.
        QTest::newRow("zh") << "zh"
                            << "请勿重复添加应用：与第 2 行 first.apk 内容相同";
        QTest::newRow("en") << "en"
                            << "This app is already in the list: row 2, first.apk, has the same "
                               "content";
    }
    void duplicateByContent()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        QVERIFY(useLanguage(language));
        VaruUserModel *user = VaruUserModel::instance();
        // A fresh account per language, so the two added APKs are the only rows and the row number
        // in the message is stable.
        user->logout();
        user->login(QStringLiteral("dup-") + language, QStringLiteral("@session"));
        user->setOutputDir(mFixture.outputDir);
        // Clears the exchanges so uploads counts only this case's work.
        mFixture.sim.clearExchanges();
        VaruHardenView view;
        startHardening(view); // the first row
        const QString folder = mFixture.home.filePath(QStringLiteral("dup-") + language);
        QVERIFY(QDir().mkpath(folder));
        const QString first = QDir(folder).filePath(QStringLiteral("first.apk"));
        // A new APK copied under the name first.apk, which the refusal message then names.
        QVERIFY(QFile::copy(newApk(), first));
        add(view, first);
        // first.apk is fully downloaded before its copy is added.
        QVERIFY(downloaded(records()->recordAt(1)));
        const QString copy = mFixture.home.filePath(QStringLiteral("copy-of-first-") + language);
        // Same bytes, another path: only the content matches.
        QVERIFY(QFile::copy(first, copy));
        add(view, copy);
        QCOMPARE(messages(child<QTableView>(&view, "table")), QStringList{message});
        // Work queued after the copy ends after anything the copy would have started.
        add(view, newApk());
        QVERIFY(downloaded(records()->recordAt(2)));
        QCOMPARE(records()->rowCount(), 3);
        QVERIFY(!records()->containsFilePath(copy));
        // Three uploads, one for each accepted APK; the copy never reached the service.
        QCOMPARE(uploads(), 3);
        user->logout();
    }

    // The page's own parts: 暂停 and 删除 offer nothing until a row is chosen; the add dialog's
    // file type is in the window's language; 删除 asks first and 取消 keeps the task; a new
    // row at the bottom of a long list is scrolled into view.
    void pageParts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("zh") << "zh"
                            << "APK文件 (*.apk)"
                            << "确定删除 %1？正在进行的任务将被停止，服务端的记录也会删除。"
                            << "删除"
                            << "取消";
        QTest::newRow("en") << "en"
                            << "APK files (*.apk)"
                            << "Delete %1? A running task is stopped, and the service's record "
                               "is deleted too."
                            << "Delete"
                            << "Cancel";
    }
    void pageParts()
    {
        QFETCH(QString, language);
        QFETCH(QString, filter);
        QFETCH(QString, question);
        QFETCH(QString, confirm);
        QFETCH(QString, cancel);
        QVERIFY(useLanguage(language));
        VaruUserModel *user = VaruUserModel::instance();
        user->logout();
        user->login(QStringLiteral("parts-") + language, QStringLiteral("@session"));
        user->setOutputDir(mFixture.outputDir);
        mFixture.sim.setPollsUntilDone(1000000);
        // Thirty made records with keys zero-padded to 32 digits, so i = 7 gives 31 zeros and then
        // 7; they push the new row to the bottom of a long list.
        for (int i = 0; i < 30; ++i)
            records()->updateRecord(VaruFixtures::makeRecord(
                QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')), 1000 + i));
        VaruHardenView view;
        view.resize(1000, 600);
        view.show();
        QToolButton *pause = child<QToolButton>(&view, "pauseButton");
        QToolButton *remove = child<QToolButton>(&view, "deleteButton");
        // With no row chosen both buttons are disabled.
        QVERIFY(!pause->isEnabled());
        QVERIFY(!remove->isEnabled());

        const QString apk = newApk();
        add(view, apk);
        // The add dialog's file type filter is in the window's language.
        QCOMPARE(mAnswers.filters.last(), filter);
        QTableView *table = child<QTableView>(&view, "table");
        const int last = records()->rowCount() - 1;
        // 30 made records plus the added APK put the new row at index 30.
        QCOMPARE(last, 30);
        // The new row lies fully inside the visible viewport, so it has been scrolled into view.
        QVERIFY(table->viewport()->rect().contains(table->visualRect(records()->index(last, 0))));

        view.onItemClicked(records()->index(last, 0));
        QVERIFY(remove->isEnabled());
        remove->click();
        QMessageBox *box = child<QMessageBox>(&view, "deleteQuestion");
        // The question names the APK's file name in place of %1.
        QCOMPARE(box->text(), question.arg(QFileInfo(apk).fileName()));
        QCOMPARE(child<QPushButton>(box, "confirmDeleteButton")->text(), confirm);
        QPushButton *keep = child<QPushButton>(box, "cancelDeleteButton");
        QCOMPARE(keep->text(), cancel);
        // Cancelling keeps all 31 rows.
        keep->click();
        QCOMPARE(records()->rowCount(), 31);
        remove->click();
        confirmDelete(view);
        // Confirming removes just that row, and nothing is current afterwards.
        QCOMPARE(records()->rowCount(), 30);
        QVERIFY(!records()->containsFilePath(apk));
        QVERIFY(!pause->isEnabled());
        QVERIFY(!remove->isEnabled());
        user->logout();
    }

    // With no program to open a folder (no opener, or one that fails because nothing opens
    // folders), the row's "打开输出目录" says where the hardened APK is and puts the path on
    // the clipboard, instead of doing nothing.
    void openOutputFolderCannotOpen_data()
    {
        QTest::addColumn<bool>("openerExists");
        QTest::newRow("no opener") << false;
        QTest::newRow("the opener fails") << true;
    }

    void openOutputFolderCannotOpen()
    {
        QFETCH(bool, openerExists);
        VaruHardenView view;
        const int row = startHardening(view);
        QVERIFY(downloaded(records()->recordAt(row)));
        QTableView *table = child<QTableView>(&view, "table");
        // Opens the row menu through the view's slot at the centre of the row's second cell.
        view.onTableContextMenu(table->visualRect(records()->index(row, 1)).center());
        // Cleared first, so the text found later must have been put there by the page.
        QApplication::clipboard()->clear();
        {
            // Only one of the two fakes is made, and both live only inside this block.
            std::unique_ptr<FakeOpener> failing;
            std::unique_ptr<NoLauncher> nothing;
            if (openerExists)
                failing = std::make_unique<FakeOpener>(3);
            else
                nothing = std::make_unique<NoLauncher>();
            child<QMenu>(&view, "rowMenu")->actions().first()->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(
                view.findChild<QMessageBox *>(QStringLiteral("openFolderMessage")), 10000);
            // The failing opener was still asked for the output folder before the page fell back
            // to the message.
            if (failing)
                QCOMPARE(failing->asked(), QStringList{mFixture.outputDir});
        }
        // The message box stays after the fakes are gone and holds the output folder's path.
        QMessageBox *box = child<QMessageBox>(&view, "openFolderMessage");
        QCOMPARE(box->text(),
            QStringLiteral("没有可以打开文件夹的程序。\n输出目录的路径已复制到剪贴板：\n%1")
                .arg(mFixture.outputDir));
        QCOMPARE(QApplication::clipboard()->text(), mFixture.outputDir);
        // Closed so that it does not linger into the next case.
        box->close();
    }

    // A task whose signing or packing ran says so in the status column after its account
    // is signed out and in again (as after a restart), as it did when it finished.
    void finishedStatusAfterReload_data()
    {
        QTest::addColumn<bool>("sign");
        QTest::addColumn<bool>("pack");
        QTest::newRow("signed") << true << false;
        QTest::newRow("packed") << false << true;
        QTest::newRow("packed and signed") << true << true;
    }
    void finishedStatusAfterReload()
    {
        QFETCH(bool, sign);
        QFETCH(bool, pack);
        mFixture.sim.setPollsUntilDone(1);
        VaruUserModel *user = VaruUserModel::instance();
        user->setAutoSign(sign);
        user->setAutoPack(pack);
        // Fixture keystore, password, alias and key password, with one channel, so signing and
        // packing can both run.
        user->setKeyStorePath(mFixture.home.keystore());
        user->setKeyStorePassword(VaruFixtures::kStorePass);
        user->setKeyStoreAlias(VaruFixtures::kAlias);
        user->setKeyStoreAliasPassword(VaruFixtures::kKeyPass);
        user->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        user->setPackParams(QStringLiteral("xiaomi;"));
        VaruHardenView view;
        view.show();
        add(view, newApk());
        const int row = records()->rowCount() - 1;
        const QSharedPointer<VaruApkInfo> task = records()->recordAt(row);
        // Completed comes after signing and packing, later than Downloaded, hence the longer
        // timeout.
        QTRY_COMPARE_WITH_TIMEOUT(task->fileState(), VaruApkInfo::FileState::Completed, 120000);
        const QModelIndex status = records()->index(row, VaruApkRecords::StatusColumn);
        QCOMPARE(records()->data(status).toString(), QStringLiteral("签名打包已完成"));
        const QString md5 = task->md5();
        user->logout();
        // Signing the same account in again reloads its records from the store, with the task in
        // the same row.
        user->login(QStringLiteral("10086"), QStringLiteral("@session"));
        QCOMPARE(records()->recordAt(row)->md5(), md5);
        QCOMPARE(records()->data(records()->index(row, VaruApkRecords::StatusColumn)).toString(),
            QStringLiteral("签名打包已完成"));
        // Put back so later cases harden without signing or packing.
        user->setAutoSign(false);
        user->setAutoPack(false);
    }

    // Signed and packed after hardening with the channel in the APK Signing Block alone (no
    // <meta-data> name set), from a plan with an alias and extra values and with the stored
    // name pattern: each output read back by the independent reader, its block padded to
    // 4096 bytes, judged by apksigner at its level and at 24, 28 and 33.
    void packsIntoTheSigningBlock()
    {
        mFixture.sim.setPollsUntilDone(1);
        const QString plan = mFixture.home.filePath(QStringLiteral("plan.json"));
        // The default extra values are to be added always, but the second entry excludes them; so
        // the first block gets the default team value and the second only its own extra value.
        QVERIFY(VaruFixtures::writeFile(plan,
            R"({"defaultExtraInfo": {"team": "ops"}, "defaultExtraInfoStrategy": "always",
                "channelInfoList": [{"channel": "meituan", "alias": "MT"},
                {"channel": "xiaomi", "extraInfo": {"k": "v"}, "excludeDefaultExtraInfo": true}]})"));
        VaruUserModel *user = VaruUserModel::instance();
        user->setAutoSign(true);
        user->setAutoPack(true);
        user->setKeyStorePath(mFixture.home.keystore());
        user->setKeyStorePassword(VaruFixtures::kStorePass);
        user->setKeyStoreAlias(VaruFixtures::kAlias);
        user->setKeyStoreAliasPassword(VaruFixtures::kKeyPass);
        // No meta-data name and no channel list: packing rests on the plan alone.
        user->setAndroidName(QString());
        user->setPackParams(QString());
        // Two carriers in the signing block: the JSON one and a key-value one, whose channel key
        // is written as CHANNEL.
        user->setChannelCarriers(QStringLiteral("block-json,block-kv"));
        user->setChannelPlan(plan);
        // The first entry's alias fills {alias}, giving blocks_MT_<channel>_signed.apk; the second
        // has no alias, so its channel name fills both places.
        user->setOutputNamePattern(QStringLiteral("blocks_{alias}_{channel}_{signed}"));
        VaruHardenView view;
        view.show();
        add(view, newApk());
        const QSharedPointer<VaruApkInfo> task = records()->recordAt(records()->rowCount() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(task->fileState(), VaruApkInfo::FileState::Completed, 120000);
        const QString certificate = VaruFixtures::keytoolCertificateSha256(
            mFixture.home.keystore(), VaruFixtures::kStorePass, VaruFixtures::kAlias);
        // Only files from this name pattern, sorted by name.
        const QStringList files
            = QDir(mFixture.outputDir)
                  .entryList({QStringLiteral("blocks_*")}, QDir::Files, QDir::Name);
        QCOMPARE(files,
            (QStringList{"blocks_MT_meituan_signed.apk", "blocks_xiaomi_xiaomi_signed.apk"}));
        QStringList read;
        for (const QString &file : files) {
            const QString output = QDir(mFixture.outputDir).filePath(file);
            const QJsonObject block = VaruFixtures::readChannelBlock(output);
            // Block padded to a multiple of 4096 bytes, as in the guide's plan test.
            QCOMPARE(block["size"].toInt() % 4096, 0);
            read << QString::fromUtf8(
                        QJsonDocument(block["json"].toObject()).toJson(QJsonDocument::Compact))
                    + " "
                    + QString::fromUtf8(
                        QJsonDocument(block["kv"].toObject()).toJson(QJsonDocument::Compact));
            QCOMPARE(VaruFixtures::judgeSigned(output, 19, certificate), QString());
            // Removed so later cases do not find these files in the shared output folder.
            QFile::remove(output);
        }
        QCOMPARE(read,
            (QStringList{R"({"channel":"meituan","team":"ops"} {"CHANNEL":"meituan","team":"ops"})",
                R"({"channel":"xiaomi","k":"v"} {"CHANNEL":"xiaomi","k":"v"})"}));
        // Every setting this case changed is put back.
        user->setAutoSign(false);
        user->setAutoPack(false);
        user->setChannelCarriers(QString());
        user->setChannelPlan(QString());
        user->setOutputNamePattern(QString());
    }

    // Records older than a chosen age leave the list in one step, after a question, and stay
    // gone after the next sign-in; tasks under way and newer records stay, and so does every
    // record when the answer is no.
    void removeOldRecords_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("said"); // the question, or the message when there is none
        QTest::addColumn<QStringList>("left"); // of the records made here, by age in days
        // At 30 days two records qualify, the 100- and 40-day ones; the running 100-day task is
        // left out of the count.
        const QString question30 = QStringLiteral(
            "确定从列表中删除2条30天前的记录？进行中的任务不受影响，服务端的记录不会删除。");
        QTest::newRow("30 days") << "删除30天前的记录" << true << question30
                                 << QStringList{"100 running", "10", "1"};
        QTest::newRow("30 days, not confirmed")
            << "删除30天前的记录" << false << question30
            << QStringList{"100", "100 running", "40", "10", "1"};
        // At 7 days the 100-, 40- and 10-day records qualify, three in all, while the running task
        // stays.
        QTest::newRow("7 days")
            << "删除7天前的记录" << true
            << "确定从列表中删除3条7天前的记录？进行中的任务不受影响，服务端的记录不会删除。"
            << QStringList{"100 running", "1"};
        // No record is 365 days old, so a message stands in place of the question and nothing is
        // removed.
        QTest::newRow("a year: none that old")
            << "删除365天前的记录" << true << "没有365天前的记录"
            << QStringList{"100", "100 running", "40", "10", "1"};
    }
    void removeOldRecords()
    {
        QFETCH(QString, entry);
        QFETCH(bool, confirmed);
        QFETCH(QString, said);
        QFETCH(QStringList, left);
        // An account of its own, holding only the records made here; the page's usual one
        // afterwards, whatever happens.
        VaruUserModel *user = VaruUserModel::instance();
        // A new account per row, so only the records made here are listed.
        const QString uin = QStringLiteral("3000%1").arg(++mOldRecordAccounts);
        user->logout();
        user->login(uin, QStringLiteral("@session"));
        user->setOutputDir(mFixture.outputDir);
        // Runs when the case returns, also when a failing check returns early, and restores the
        // page's usual account.
        const auto back = qScopeGuard([user, this] {
            user->logout();
            user->login(QStringLiteral("10086"), QStringLiteral("@session"));
            user->setOutputDir(mFixture.outputDir);
        });
        // One day in milliseconds, 86,400,000.
        const qint64 day = 24 * 3600 * 1000;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The running record is one millisecond older than its idle twin, so the two get different
        // times.
        const QList<QPair<QString, qint64>> made{{"100", now - 100 * day},
            {"100 running", now - 100 * day - 1}, {"40", now - 40 * day}, {"10", now - 10 * day},
            {"1", now - day}};
        QMap<QString, QString> md5s; // by name
        for (int i = 0; i < made.size(); ++i) {
            // Keys padded to 32 characters with E: the first record's is 31 E's followed by 1.
            const QString md5 = QStringLiteral("%1").arg(i + 1, 32, 10, QLatin1Char('E'));
            md5s.insert(made[i].first, md5);
            const auto record = VaruFixtures::makeRecord(md5, made[i].second);
            QVERIFY(records()->updateRecord(record));
            // Set after the record is stored; the shared pointer still reaches the listed task.
            if (made[i].first.endsWith(QLatin1String("running")))
                record->setTaskState(VaruApkInfo::TaskState::Running);
        }
        // Names of the made records that still have a row, in the map's key order, which is
        // sorted.
        auto listed = [&md5s]() {
            QStringList names;
            for (auto it = md5s.cbegin(); it != md5s.cend(); ++it) {
                if (VaruUserModel::instance()->apkRecords()->rowOfMd5(it.value()) >= 0)
                    names << it.key();
            }
            return names;
        };
        QStringList expected = left;
        // Sorted to match the key order of listed.
        std::sort(expected.begin(), expected.end());
        {
            VaruHardenView view;
            view.resize(1000, 600);
            view.show();
            QMenu *menu
                = child<QMenu>(child<QToolButton>(&view, "clearOldButton"), "oldRecordsMenu");
            QAction *chosen = nullptr;
            // Keeps the last action whose text matches the row's entry, or null if none does.
            for (QAction *action : menu->actions())
                chosen = action->text() == entry ? action : chosen;
            QVERIFY(chosen);
            chosen->trigger();
            QMessageBox *box = view.findChild<QMessageBox *>(QStringLiteral("clearOldQuestion"));
            // The question only appears when some record is old enough; otherwise the message is
            // checked instead.
            if (box) {
                QCOMPARE(box->text(), said);
                child<QPushButton>(box, confirmed ? "confirmClearButton" : "cancelClearButton")
                    ->click();
            } else {
                QCOMPARE(messages(&view), QStringList{said});
            }
            QCOMPARE(listed(), expected);
        }
        // What the list holds is what the store holds: the same after the next sign-in.
        user->logout();
        user->login(uin, QStringLiteral("@session"));
        QCOMPARE(listed(), expected);
    }

    void columnWidths()
    {
        VaruHardenView view;
        view.show();
        child<QTableView>(&view, "table")->resize(1000, 400);
        // Waits until the layout has set the first column; the fixed columns total 210, 210, 70,
        // 80 and 150, that is 720 pixels.
        QTRY_COMPARE(child<QTableView>(&view, "table")->columnWidth(0), 210);
        QCOMPARE(child<QTableView>(&view, "table")->columnWidth(1), 210);
        QCOMPARE(child<QTableView>(&view, "table")->columnWidth(2), 70);
        QCOMPARE(child<QTableView>(&view, "table")->columnWidth(3), 80);
        QCOMPARE(child<QTableView>(&view, "table")->columnWidth(4), 150);
        // The last column takes what remains of a 1000-pixel table, at least 280.
        QCOMPARE(
            child<QTableView>(&view, "table")->horizontalHeader()->sectionSize(5) >= 280, true);
    }
};

QTEST_MAIN(TestHardenPage)
#include "tst_hardenpage.moc"
