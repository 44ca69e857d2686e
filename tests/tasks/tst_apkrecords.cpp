/*
 * Tests VaruApkRecords, the table model of APK records held by the VaruUserModel singleton for the
 * signed-in account. Tests that add records sign in with their own uin, so records from other
 * tests do not appear, and cleanup logs out after each one. initTestCase redirects the user
 * folders into mHome, so each account's stored file lands there. The tests cover the six-column
 * header and cell layout, status text that follows the account's auto-sign setting, row order by
 * time with repeated digests refused, the stored list after the last row is taken, and a
 * once-a-second repaint of the status column.
 */
#include "core/usermodel.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/records.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestApkRecords : public QObject
{
    Q_OBJECT

private:
    // Must outlive every test, since the user folders stay redirected into it for the whole run.
    QTemporaryDir mHome;
    // The model belongs to the user model singleton, so its rows change with login and logout.
    VaruApkRecords *model() { return VaruUserModel::instance()->apkRecords(); }

private slots:
    void initTestCase() { VaruFixtures::isolateUserFolders(mHome); }
    void cleanup() { VaruUserModel::instance()->logout(); }

    void emptyTableShape()
    {
        QCOMPARE(model()->rowCount(), 0);
        // Six columns even with no rows. Section 6, the vertical orientation and roles other than
        // display and alignment give an invalid QVariant.
        QCOMPARE(model()->columnCount(), 6);
        const QStringList headers = {"包名", "文件名", "版本", "大小", "日期", "状态"};
        for (int section = 0; section < 6; ++section) {
            QCOMPARE(model()->headerData(section, Qt::Horizontal).toString(), headers[section]);
            QCOMPARE(model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                int(Qt::AlignHCenter | Qt::AlignVCenter));
        }
        QVERIFY(!model()->headerData(6, Qt::Horizontal).isValid());
        QVERIFY(!model()->headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        // recordAt and takeRecordAt return null for rows out of range, negative ones included.
        QVERIFY(!model()->recordAt(0));
        QVERIFY(!model()->takeRecordAt(-1));
    }

    void cellsAndRoles()
    {
        VaruUserModel::instance()->login(QStringLiteral("1"), QStringLiteral("k"));
        model()->updateRecord(VaruFixtures::makeRecord(
            QStringLiteral("AAA"), 1700000000000LL, QStringLiteral("com.a")));
        QCOMPARE(model()->rowCount(), 1);
        // The date column formats the record's millisecond time in local time with this pattern,
        // so the expected text is computed the same way rather than fixed.
        const QStringList expected = {"com.a", "com.a.apk", "1.0", "4.00K",
            QDateTime::fromMSecsSinceEpoch(1700000000000LL).toString("yyyy-MM-dd hh:mm:ss"),
            "文件待加固"};
        for (int column = 0; column < 6; ++column) {
            const QModelIndex index = model()->index(0, column);
            QCOMPARE(model()->data(index).toString(), expected[column]);
            QCOMPARE(model()->data(index, Qt::EditRole).toString(), expected[column]);
            // The first two columns, package and file name, are left-aligned; the rest are
            // centred. Display and edit roles give the same text.
            const int alignment = column < 2 ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                             : int(Qt::AlignHCenter | Qt::AlignVCenter);
            QCOMPARE(model()->data(index, Qt::TextAlignmentRole).toInt(), alignment);
            QVERIFY(!model()->data(index, Qt::ToolTipRole).isValid());
        }
        QVERIFY(!model()->data(model()->index(0, 6)).isValid());
        QVERIFY(model()->flags(model()->index(0, 0)) & Qt::ItemIsSelectable);
        // Rows can be selected but not edited.
        QVERIFY(!(model()->flags(model()->index(0, 0)) & Qt::ItemIsEditable));
    }

    void statusFollowsTheAccountsSteps_data()
    {
        QTest::addColumn<QString>("uin");
        QTest::addColumn<bool>("autoSign");
        QTest::addColumn<QString>("status");
        // The record is the same in both rows, with its file downloaded and its task running. Only
        // the account's auto-sign setting changes the status text; each row signs in under its own
        // uin.
        QTest::newRow("signing on") << "71" << true << "签名打包中...";
        QTest::newRow("signing off") << "72" << false << "文件下载中...";
    }
    void statusFollowsTheAccountsSteps()
    {
        QFETCH(QString, uin);
        QFETCH(bool, autoSign);
        QFETCH(QString, status);
        VaruUserModel *user = VaruUserModel::instance();
        user->login(uin, QStringLiteral("k"));
        user->setAutoSign(autoSign);
        const auto record = VaruFixtures::makeRecord(QStringLiteral("DL"), 1000);
        record->setFileState(VaruApkInfo::FileState::Downloaded);
        record->setTaskState(VaruApkInfo::TaskState::Running);
        model()->updateRecord(record);
        QCOMPARE(model()->data(model()->index(0, VaruApkRecords::StatusColumn)).toString(), status);
        // Auto sign is set back to off before the test ends.
        user->setAutoSign(false);
    }

    void newestLastAndDuplicatesRefused()
    {
        VaruUserModel::instance()->login(QStringLiteral("2"), QStringLiteral("k"));
        QSignalSpy resets(model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model(), &QAbstractItemModel::rowsInserted);
        model()->updateRecord(VaruFixtures::makeRecord(
            QStringLiteral("NEW"), 3000, QStringLiteral("aaa.first.by.name")));
        model()->updateRecord(
            VaruFixtures::makeRecord(QStringLiteral("OLD"), 1000, QStringLiteral("zzz")));
        // Each new row goes in at its place by time; the rows already shown stay as they are.
        QCOMPARE(resets.count(), 0);
        // Both inserts land at row 0. NEW goes in first, then OLD, with time 1000, goes before
        // NEW's 3000. Order therefore follows time ascending, not package name ("aaa…" vs "zzz").
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(1).at(1).toInt(), 0);
        QCOMPARE(model()->recordAt(0)->md5(), QStringLiteral("OLD"));
        QCOMPARE(model()->recordAt(1)->md5(), QStringLiteral("NEW"));

        // Same digest, another path: not a new row.
        model()->updateRecord(VaruFixtures::makeRecord(QStringLiteral("OLD"), 5000,
            QStringLiteral("twin"), QStringLiteral("/other/path.apk")));
        // The repeated digest "OLD", with another path and a later time, adds no row and causes no
        // reset. The stored path stays "/apks/OLD.apk", and containsFilePath compares
        // case-sensitively.
        QCOMPARE(model()->rowCount(), 2);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 2);
        QVERIFY(model()->containsFilePath(QStringLiteral("/apks/OLD.apk")));
        QVERIFY(!model()->containsFilePath(QStringLiteral("/other/path.apk")));
        QVERIFY(!model()->containsFilePath(QStringLiteral("/APKS/OLD.apk")));
    }

    void removingLastRowEmptiesStoredList()
    {
        VaruUserModel::instance()->login(QStringLiteral("3"), QStringLiteral("k"));
        model()->updateRecord(VaruFixtures::makeRecord(QStringLiteral("ONLY"), 1));
        // Index 1 is past the single row, so the call returns null and removes nothing.
        QVERIFY(!model()->takeRecordAt(1));
        const QSharedPointer<VaruApkInfo> taken = model()->takeRecordAt(0);
        QVERIFY(taken);
        QCOMPARE(taken->md5(), QStringLiteral("ONLY"));
        QCOMPARE(model()->rowCount(), 0);
        VaruUserModel::instance()->logout();
        // The account's file is named after the uin with ".db" under config/Varu of the redirected
        // home. It is read after logout and must show records/size 0 with no leftover record keys.
        QFile file(QDir(mHome.path()).filePath(QStringLiteral("config/Varu/3.db")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(json.value(QStringLiteral("records/size")).toInt(), 0);
        QVERIFY(!json.contains(QStringLiteral("records/1/md5")));
    }

    void accountsSeeOnlyTheirRecords()
    {
        VaruUserModel::instance()->login(QStringLiteral("4"), QStringLiteral("k"));
        model()->updateRecord(VaruFixtures::makeRecord(QStringLiteral("FOUR"), 1));
        VaruUserModel::instance()->logout();
        QCOMPARE(model()->rowCount(), 0);
        VaruUserModel::instance()->login(QStringLiteral("5"), QStringLiteral("k"));
        QCOMPARE(model()->rowCount(), 0);
        model()->updateRecord(VaruFixtures::makeRecord(QStringLiteral("FIVE"), 1));
        // Signing in as 4 while 5 is signed in switches accounts directly, and only account 4's
        // stored record comes back.
        VaruUserModel::instance()->login(QStringLiteral("4"), QStringLiteral("k"));
        QCOMPARE(model()->rowCount(), 1);
        QCOMPARE(model()->recordAt(0)->md5(), QStringLiteral("FOUR"));
    }

    // Once a second the status column of every row is repainted; with no rows, or signed
    // out, nothing is.
    void statusRefreshTick()
    {
        VaruUserModel::instance()->login(QStringLiteral("6"), QStringLiteral("k"));
        model()->updateRecord(VaruFixtures::makeRecord(QStringLiteral("A"), 1));
        model()->updateRecord(VaruFixtures::makeRecord(QStringLiteral("B"), 2));
        QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
        // Waits up to 5 s for the first tick. The tick spans rows 0 to 1 of column 5 with an empty
        // roles vector.
        QVERIFY(changed.wait(5000));
        const QList<QVariant> tick = changed.takeFirst();
        QCOMPARE(tick.at(0).toModelIndex(), model()->index(0, 5));
        QCOMPARE(tick.at(1).toModelIndex(), model()->index(1, 5));
        QCOMPARE(qvariant_cast<QVector<int>>(tick.at(2)), QVector<int>());

        // Taking row 0 twice empties the model, because the second row moves up.
        model()->takeRecordAt(0);
        model()->takeRecordAt(0);
        changed.clear();
        QVERIFY(!changed.wait(2500)); // no rows: the tick says nothing
        model()->updateRecord(VaruFixtures::makeRecord(QStringLiteral("C"), 3));
        VaruUserModel::instance()->logout();
        QVERIFY(!changed.wait(2500)); // signed out: no timer runs
    }
};

QTEST_GUILESS_MAIN(TestApkRecords)
#include "tst_apkrecords.moc"
