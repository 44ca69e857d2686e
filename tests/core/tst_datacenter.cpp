#include "core/datacenter.h"
#include "core/settingskeys.h"
#include "core/storewriter.h"
#include "core/usermodel.h"
#include "tasks/apkinfo.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/records.h"
#include "tests/fixtures/smalldisk.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestDataCenter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    // The settings folder on a file system of its own that a test can fill (as root).
    std::unique_ptr<VaruFixtures::SmallDisk> mDisk;
    QSettings::Format mFormat = QSettings::InvalidFormat;
    int mAccount = 0;

    // A fresh account number per test, so that no file is shared between tests.
    QString nextUin() { return QString::number(20000 + ++mAccount); }
    QString fileOf(const QString &uin) const
    {
        return QDir(mHome.path()).filePath(QStringLiteral("config/Varu/%1.db").arg(uin));
    }
    static QJsonObject readJson(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QVERIFY(VaruFixtures::writeFile(path, bytes));
    }

    // Makes a file look ten seconds old.
    static void ageFile(const QString &path)
    {
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadWrite))
            return;
        file.setFileTime(
            QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime);
    }

private slots:
    void initTestCase()
    {
        VaruFixtures::isolateUserFolders(mHome);
        mDisk.reset(new VaruFixtures::SmallDisk(
            2 * 1024 * 1024, QDir(mHome.path()).filePath(QStringLiteral("config/Varu"))));
        VaruUserModel::instance(); // registers the "db" format as the default
        mFormat = QSettings::defaultFormat();
    }

    void settingsRoundTrip()
    {
        const QString uin = nextUin();
        {
            VaruDataCenter store(mFormat, uin);
            store.writeValue(VaruSettingsKey::keyStorePath, QStringLiteral("/keys/release.jks"));
            store.writeValue(VaruSettingsKey::autoSign, true);
            store.writeValue(QStringLiteral("nodot"), 1);
            store.writeValue(QStringLiteral("a.b.c"), 1);
            QCOMPARE(store.readValue(VaruSettingsKey::keyStorePath).toString(),
                QStringLiteral("/keys/release.jks"));
            QVERIFY(!store.readValue(QStringLiteral("nodot")).isValid());
            QVERIFY(!store.readValue(VaruSettingsKey::outputDir).isValid());
        }
        const QJsonObject json = readJson(fileOf(uin));
        QCOMPARE(json.value(QStringLiteral("sign/KeyStorePath")).toString(),
            QStringLiteral("/keys/release.jks"));
        QCOMPARE(json.value(QStringLiteral("sign/AutoSign")), QJsonValue(true));
        QCOMPARE(json.size(), 2);
    }

    void nullRemovesEmptyKeeps()
    {
        VaruDataCenter store(mFormat, nextUin());
        store.writeValue(VaruSettingsKey::outputDir, QStringLiteral("/out"));
        store.writeValue(VaruSettingsKey::outputDir, QVariant());
        QVERIFY(!store.hasValue(VaruSettingsKey::outputDir));
        store.writeValue(VaruSettingsKey::androidName, QStringLiteral(""));
        QVERIFY(store.hasValue(VaruSettingsKey::androidName));
        store.removeValue(VaruSettingsKey::androidName);
        QVERIFY(!store.hasValue(VaruSettingsKey::androidName));
    }

    void incompleteUntilFiveKeysExist_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("incomplete");
        using namespace VaruSettingsKey;
        const QStringList all
            = {outputDir, keyStorePath, keyStorePassword, keyStoreAlias, keyStoreAliasPassword};
        QTest::newRow("nothing") << QStringList() << true;
        QTest::newRow("all five, empty values") << all << false;
        QTest::newRow("no alias") << QStringList{outputDir, keyStorePath, keyStorePassword,
            keyStoreAliasPassword} << true;
        QTest::newRow("no output folder") << QStringList(all.mid(1)) << true;
    }
    void incompleteUntilFiveKeysExist()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, incomplete);
        const QString uin = nextUin();
        {
            VaruDataCenter store(mFormat, uin);
            QVERIFY(store.isIncomplete());
            for (const QString &key : keys)
                store.writeValue(key, QStringLiteral(""));
            QVERIFY(store.isIncomplete()); // not recomputed while open
        }
        VaruDataCenter reopened(mFormat, uin);
        QCOMPARE(reopened.isIncomplete(), incomplete);
    }

    void recordsByTimeOnDiskByMd5()
    {
        const QString uin = nextUin();
        VaruDataCenter store(mFormat, uin);
        QVERIFY(store.addRecord(VaruFixtures::makeRecord(QStringLiteral("CCC"), 100)));
        QVERIFY(store.addRecord(VaruFixtures::makeRecord(QStringLiteral("AAA"), 300)));
        QVERIFY(store.addRecord(VaruFixtures::makeRecord(QStringLiteral("BBB"), 200)));
        QStringList byTime;
        for (const auto &record : store.records())
            byTime << record->md5();
        QCOMPARE(byTime, (QStringList{"CCC", "BBB", "AAA"}));

        store.sync();
        const QJsonObject json = readJson(fileOf(uin));
        QCOMPARE(json.value(QStringLiteral("records/size")).toInt(), 3);
        QCOMPARE(json.value(QStringLiteral("records/1/md5")).toString(), QStringLiteral("AAA"));
        QCOMPARE(json.value(QStringLiteral("records/2/md5")).toString(), QStringLiteral("BBB"));
        QCOMPARE(json.value(QStringLiteral("records/3/md5")).toString(), QStringLiteral("CCC"));
        const QJsonObject content = QJsonDocument::fromJson(
            json.value(QStringLiteral("records/1/content")).toString().toUtf8())
                                        .object();
        QCOMPARE(content.value(QStringLiteral("md5")).toString(), QStringLiteral("AAA"));
        QCOMPARE(content.value(QStringLiteral("time")).toDouble(), 300.0);
    }

    // A task's stored state reaches the file soon after it changes (at most about a
    // second), not only at sign-out: a client killed then comes back where it was.
    void stateChangesSurviveAKill()
    {
        const QString uin = nextUin();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--progress"), uin});
        QVERIFY2(child.waitForReadyRead(120000), child.readAllStandardError().constData());
        auto storedState = [&]() {
            return QJsonDocument::fromJson(readJson(fileOf(uin))
                                               .value(QStringLiteral("records/1/content"))
                                               .toString()
                                               .toUtf8())
                .object()
                .value(QStringLiteral("status"))
                .toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedState(), 10, 10000);
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        VaruDataCenter store(mFormat, uin);
        QCOMPARE(store.records().size(), 1);
        QCOMPARE(store.records().first()->fileState(), VaruApkInfo::FileState::Uploaded);
    }

    // Part files of the account's own downloads that a killed client left are removed when
    // the account signs in; files that only look alike stay.
    void leftoverPartsRemoved()
    {
        const QString uin = nextUin();
        const QString out = QDir(mHome.path()).filePath(QStringLiteral("out/"));
        QDir().mkpath(out);
        VaruUserModel *user = VaruUserModel::instance();
        user->login(uin, QStringLiteral("k"));
        user->setOutputDir(out);
        user->dataCenter()->addRecord(
            VaruFixtures::makeRecord(QStringLiteral("EEE"), 100, QStringLiteral("game")));
        user->dataCenter()->addRecord(
            VaruFixtures::makeRecord(QStringLiteral("EEF"), 200, QStringLiteral("app[1]")));
        user->logout();
        const QStringList names{"game_varu.apk.part", "game_varu2.apk.part", "game_varu_x.apk.part",
            "other_varu.apk.part", "game_varu.apk", "app[1]_varu.apk.part", "app1_varu.apk.part"};
        for (const QString &name : names)
            writeBytes(out + name, "x");
        user->login(uin, QStringLiteral("k"));
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
            (QStringList{"app1_varu.apk.part", "game_varu.apk", "game_varu_x.apk.part",
                "other_varu.apk.part"}));
        user->logout();
    }

    // With the disk full a save fails: it is said once, what is in memory is kept, and the
    // next save after space is freed writes it all.
    void failedSaveSaidOnceAndKept()
    {
        if (!mDisk->ready())
            QSKIP(qPrintable(mDisk->why()));
        const QString uin = nextUin();
        VaruDataCenter store(mFormat, uin);
        QSignalSpy failed(&store, &VaruDataCenter::sigSaveFailed);
        QVERIFY(store.addRecord(VaruFixtures::makeRecord(QStringLiteral("F1"), 100)));
        QVERIFY(failed.isEmpty());
        const QString filler = mDisk->path() + QStringLiteral("filler");
        {
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'f');
            while (fill.write(block) == block.size()) { }
        }
        QVERIFY(store.addRecord(VaruFixtures::makeRecord(QStringLiteral("F2"), 200)));
        QVERIFY(store.addRecord(VaruFixtures::makeRecord(QStringLiteral("F3"), 300)));
        // Written off the window's thread: the failure is told when the write has ended.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("磁盘空间不足"));
        QCOMPARE(store.records().size(), 3);
        QVERIFY(QFile::remove(filler));
        QVERIFY(store.flush());
        QCOMPARE(readJson(fileOf(uin)).value(QStringLiteral("records/size")).toInt(), 3);
    }

    // A save that fails is tried again by itself: once there is room again, what is in
    // memory reaches the file with no further change; the failure is said once however
    // often it is tried.
    void failedSaveRetried()
    {
        if (!mDisk->ready())
            QSKIP(qPrintable(mDisk->why()));
        const QString uin = nextUin();
        VaruDataCenter store(mFormat, uin);
        store.setRetryDelayMsForTesting(50);
        QSignalSpy failed(&store, &VaruDataCenter::sigSaveFailed);
        int tries = 0;
        QObject counter;
        connect(
            store.findChild<VaruStoreWriter *>(), &VaruStoreWriter::sigTried, &counter,
            [&tries]() { ++tries; }, Qt::QueuedConnection);
        const QString filler = mDisk->path() + QStringLiteral("filler");
        {
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'f');
            while (fill.write(block) == block.size()) { }
        }
        QVERIFY(store.addRecord(VaruFixtures::makeRecord(QStringLiteral("R1"), 100)));
        QTRY_VERIFY_WITH_TIMEOUT(tries >= 3, 10000);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("磁盘空间不足"));
        QVERIFY(QFile::remove(filler));
        QTRY_COMPARE_WITH_TIMEOUT(
            readJson(fileOf(uin)).value(QStringLiteral("records/1/md5")).toString(),
            QStringLiteral("R1"), 10000);
        QCOMPARE(failed.count(), 1);
    }

    void duplicateMd5LeavesFileUntouched()
    {
        const QString uin = nextUin();
        VaruDataCenter store(mFormat, uin);
        QVERIFY(store.addRecord(VaruFixtures::makeRecord(QStringLiteral("AAA"), 1)));
        store.sync();
        QFile file(fileOf(uin));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        const QDateTime modified = QFileInfo(file).lastModified();
        file.close();

        auto twin = VaruFixtures::makeRecord(QStringLiteral("AAA"), 2, QStringLiteral("com.twin"),
            QStringLiteral("/elsewhere/twin.apk"));
        QVERIFY(!store.addRecord(twin));
        QVERIFY(!store.addRecord(store.records().first()));
        QVERIFY(!store.addRecord(VaruFixtures::makeRecord(QString(), 3)));
        store.sync();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(QFileInfo(file).lastModified(), modified);
        QCOMPARE(store.records().size(), 1);
        QCOMPARE(store.records().first()->packageName(), QStringLiteral("com.example"));
    }

    // Removing records rewrites the list without leaving the removed ones behind.
    void removeLeavesNoStaleElements()
    {
        const QString uin = nextUin();
        VaruDataCenter store(mFormat, uin);
        store.addRecord(VaruFixtures::makeRecord(QStringLiteral("AAA"), 1));
        store.addRecord(VaruFixtures::makeRecord(QStringLiteral("BBB"), 2));
        store.removeRecord(QStringLiteral("AAA"));
        store.removeRecord(QStringLiteral("none"));
        store.sync();
        QJsonObject json = readJson(fileOf(uin));
        QCOMPARE(json.value(QStringLiteral("records/size")).toInt(), 1);
        QCOMPARE(json.value(QStringLiteral("records/1/md5")).toString(), QStringLiteral("BBB"));
        QVERIFY(!json.contains(QStringLiteral("records/2/md5")));
        store.removeRecord(QStringLiteral("BBB"));
        store.sync();
        json = readJson(fileOf(uin));
        QCOMPARE(json.value(QStringLiteral("records/size")).toInt(), 0);
        QVERIFY(!json.contains(QStringLiteral("records/1/md5")));
    }

    void unparsableRecordDropped()
    {
        const QString uin = nextUin();
        QString good;
        QVERIFY(VaruFixtures::makeRecord(QStringLiteral("GOOD"), 5)->toJson(good));
        const QJsonObject json{{QStringLiteral("records/size"), 2},
            {QStringLiteral("records/1/md5"), QStringLiteral("BAD")},
            {QStringLiteral("records/1/content"), QStringLiteral("{not json")},
            {QStringLiteral("records/2/md5"), QStringLiteral("GOOD")},
            {QStringLiteral("records/2/content"), good}};
        writeBytes(fileOf(uin), QJsonDocument(json).toJson());
        VaruDataCenter store(mFormat, uin);
        QCOMPARE(store.records().size(), 1);
        QCOMPARE(store.records().first()->md5(), QStringLiteral("GOOD"));
        store.saveRecords();
        store.sync();
        QVERIFY(!readJson(fileOf(uin)).contains(QStringLiteral("records/2/md5")));
    }

    // The settings file is written byte for byte as it always was, for every shape of record
    // list: the expected files were written by another JSON writer from the same records.
    void savedAsBefore_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QStringList>("records"); // stored forms, stored in this order
        QTest::addColumn<int>("simple"); // and this many records as the fixtures make them
        QTest::addColumn<QString>("after"); // "remove all", "run again" (the first record)
        QTest::addColumn<QString>("expected"); // a file in storefiles/
        const QString game = QStringLiteral(
            "{\"edition\":\"1.0\",\"fileName\":\"game.apk\",\"filePath\":\"/apks/"
            "game.apk\",\"fileSize\":4096,\"md5\":\"0CC175B9C0F1B6A831C399E269772661\","
            "\"packageName\":\"com.example.game\",\"reinforcedFilePath\":\"\",\"status\":1,"
            "\"time\":1700000000000}");
        const QString pay = QStringLiteral(
            "{\"edition\":\"2.3.1\",\"failure\":{\"code\":3,\"english\":\"The server refused the "
            "connection\",\"status\":\"文件上传失败\",\"step\":\"upload\",\"text\":"
            "\"服务器拒绝连接\"},\"fileName\":\"支付.apk\",\"filePath\":\"/home/用户/"
            "支付.apk\",\"fileSize\":1048576,\"md5\":\"92EB5FFEE6AE2FEC3AD71C777531578F\","
            "\"packageName\":\"com.example.pay\",\"reinforcedFilePath\":\"\",\"status\":10,"
            "\"time\":1690000000000}");
        const QString notes = QStringLiteral(
            "{\"edition\":\"3.0\",\"fileName\":\"tab\\t\\\"q\\\".apk\",\"filePath\":\"C:"
            "\\\\builds\\\\tab\\t\\\"q\\\".apk\",\"fileSize\":52428800,\"md5\":"
            "\"4A8A08F09D37B73795649038408B5F33\",\"notice\":\"渠道 007 将按整数 7 "
            "写入\",\"packageName\":\"com.example.notes\",\"reinforcedFilePath\":\"/out/"
            "notes_varu.apk\",\"status\":40,\"time\":1710000000000}");
        const QString old
            = QStringLiteral("{\"fileName\":\"old.apk\",\"filePath\":\"/apks/"
                             "old.apk\",\"fileSize\":2048,\"md5\":"
                             "\"C4CA4238A0B923820DCC509A6F75849B\",\"packageName\":\"com.example."
                             "old\",\"state\":\"0\",\"jiagu\":1,\"time\":1600000000000}");
        const QVariantMap out{{VaruSettingsKey::outputDir, QStringLiteral("/out/")}};
        QTest::newRow("settings only")
            << QVariantMap{{VaruSettingsKey::outputDir, QStringLiteral("/out/")},
                   {VaruSettingsKey::autoSign, true},
                   {VaruSettingsKey::packParams, QStringLiteral("007;008;")}}
            << QStringList() << 0 << QString() << "settings-only";
        QTest::newRow("one record") << out << QStringList{game} << 0 << QString() << "one-record";
        QTest::newRow("md5 order, not time order")
            << out << QStringList{pay, notes, game} << 0 << QString() << "md5-order";
        QTest::newRow("eleven records: 10 sorts before 2")
            << out << QStringList() << 11 << QString() << "eleven-records";
        QTest::newRow("changed after it was stored") << out << QStringList{game} << 0 << "run again"
                                                     << "changed-after-stored";
        QTest::newRow("all removed") << out << QStringList{game, pay} << 0 << "remove all"
                                     << "all-removed";
        QTest::newRow("older stored form")
            << out << QStringList{old} << 0 << QString() << "old-stored-form";
    }
    void savedAsBefore()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(QStringList, records);
        QFETCH(int, simple);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        QFile expectedFile(QStringLiteral(VARU_STORE_FILES "/%1.db").arg(expected));
        QVERIFY(expectedFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = expectedFile.readAll();

        const QString uin = nextUin();
        VaruDataCenter store(mFormat, uin);
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            store.writeValue(it.key(), it.value());
        QList<QSharedPointer<VaruApkInfo>> added;
        for (const QString &form : records) {
            added << QSharedPointer<VaruApkInfo>::create(
                QJsonDocument::fromJson(form.toUtf8()).object());
            QVERIFY(store.addRecord(added.last()));
        }
        for (int i = 0; i < simple; ++i)
            QVERIFY(store.addRecord(VaruFixtures::makeRecord(
                QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')), 1000 + i)));
        store.sync();
        if (after == QLatin1String("remove all")) {
            for (const auto &record : added)
                store.removeRecord(record->md5());
        } else if (after == QLatin1String("run again")) {
            added.first()->setFileState(VaruApkInfo::FileState::Uploaded);
            added.first()->setTaskState(VaruApkInfo::TaskState::Running);
        }
        store.sync();
        auto written = [this, &uin]() {
            QFile file(fileOf(uin));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // A record's own change is saved within about a second.
        QTRY_COMPARE_WITH_TIMEOUT(written(), bytes, 5000);
    }

    // A settings file that does not parse gives an empty store, but its bytes are kept.
    void corruptFileKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("broken JSON") << QByteArray("{\"sign/KeyStorePassword\": \"secr");
        QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
    }
    void corruptFileKeptAside()
    {
        QFETCH(QByteArray, bytes);
        const QString uin = nextUin();
        writeBytes(fileOf(uin), bytes);
        {
            VaruDataCenter store(mFormat, uin);
            QVERIFY(store.isIncomplete());
            QVERIFY(store.records().isEmpty());
            QVERIFY(!store.hasValue(VaruSettingsKey::keyStorePassword));
            store.writeValue(VaruSettingsKey::outputDir, QStringLiteral("/out"));
        }
        QFile copy(fileOf(uin) + QStringLiteral(".corrupt"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);
        QCOMPARE(readJson(fileOf(uin)).value(QStringLiteral("common/OutputDir")).toString(),
            QStringLiteral("/out"));
        QVERIFY(!QFile::exists(fileOf(uin) + QStringLiteral(".corrupt.1")));
    }

    // Saving replaces the file as a whole (written aside, then renamed over the old one),
    // so a failed save never leaves half a file; the file is its owner's alone.
    void saveReplacesWholeFileOwnerOnly()
    {
        const QString uin = nextUin();
        VaruDataCenter store(mFormat, uin);
        store.writeValue(VaruSettingsKey::keyStorePassword, QStringLiteral("s3cret"));
        store.sync();
        struct stat first { };
        QCOMPARE(stat(QFile::encodeName(fileOf(uin)).constData(), &first), 0);
        QCOMPARE(first.st_mode & 0777, mode_t(0600));

        store.writeValue(VaruSettingsKey::keyStorePassword, QStringLiteral("other"));
        store.sync();
        struct stat second { };
        QCOMPARE(stat(QFile::encodeName(fileOf(uin)).constData(), &second), 0);
        QVERIFY(first.st_ino != second.st_ino);
        QCOMPARE(second.st_mode & 0777, mode_t(0600));
        QCOMPARE(QDir(QFileInfo(fileOf(uin)).absolutePath())
                     .entryList({uin + QStringLiteral("*")}, QDir::Files),
            QStringList{uin + QStringLiteral(".db")});
    }

    // A client killed just after making the settings file's lock, before writing its owner
    // into it, leaves an empty lock behind; the next start must not wait on it.
    void orphanedEmptyLockIsCleared()
    {
        const QString uin = nextUin();
        const QString lock = fileOf(uin) + QStringLiteral(".lock");
        QVERIFY(QDir().mkpath(QFileInfo(lock).absolutePath()));
        writeBytes(lock, QByteArray());
        ageFile(lock);
        VaruDataCenter store(mFormat, uin);
        QVERIFY(!QFile::exists(lock)); // gone before the first save could wait on it
        store.writeValue(VaruSettingsKey::outputDir, QStringLiteral("/out"));
        store.sync();
        QCOMPARE(store.status(), QSettings::NoError);
        QCOMPARE(readJson(fileOf(uin)).value(QStringLiteral("common/OutputDir")).toString(),
            QStringLiteral("/out"));
        QVERIFY(!QFile::exists(lock));
    }

    // A client killed while it saves leaves a settings file that the next start reads: the
    // file is replaced whole, never written over in place.
    void killedWhileSaving()
    {
        const QString uin = nextUin();
        QRandomGenerator random(42);
        for (int round = 0; round < 20; ++round) {
            QProcess child;
            child.start(
                QCoreApplication::applicationFilePath(), {QStringLiteral("--save-loop"), uin});
            QVERIFY2(child.waitForReadyRead(120000), // it has saved at least once
                child.readAllStandardError().constData());
            QTest::qWait(random.bounded(5, 60));
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            // The user starts the client again seconds later, not at once.
            const QString lock = fileOf(uin) + QStringLiteral(".lock");
            if (QFileInfo(lock).size() == 0)
                ageFile(lock);
            QFile file(fileOf(uin));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(),
                qPrintable(error.errorString()));
            // One whole version of the file: every record of its list, and no other.
            const QJsonObject json = document.object();
            const int size = json.value(QStringLiteral("records/size")).toInt();
            QVERIFY(size > 0);
            for (int i = 1; i <= size; ++i) {
                const QString md5 = json.value(QStringLiteral("records/%1/md5").arg(i)).toString();
                const QJsonObject content = QJsonDocument::fromJson(
                    json.value(QStringLiteral("records/%1/content").arg(i)).toString().toUtf8())
                                                .object();
                QCOMPARE(content.value(QStringLiteral("md5")).toString(), md5);
            }
            QVERIFY(!json.contains(QStringLiteral("records/%1/md5").arg(size + 1)));
        }
        QVERIFY(!QFile::exists(fileOf(uin) + QStringLiteral(".corrupt")));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Child mode: a task is added and makes progress; the client then runs until killed.
    if (argc == 3 && qstrcmp(argv[1], "--progress") == 0) {
        VaruUserModel::instance(); // registers the settings file format
        VaruDataCenter store(QSettings::defaultFormat(), QString::fromLatin1(argv[2]));
        const auto record = VaruFixtures::makeRecord(QStringLiteral("DDD"), 100);
        store.addRecord(record);
        record->setFileState(VaruApkInfo::FileState::Uploaded);
        record->setTaskState(VaruApkInfo::TaskState::Running, QString());
        printf("changed\n");
        fflush(stdout);
        return app.exec();
    }
    // Child mode: save the settings and records over and over until killed.
    if (argc == 3 && qstrcmp(argv[1], "--save-loop") == 0) {
        VaruUserModel::instance(); // registers the settings file format
        VaruDataCenter store(QSettings::defaultFormat(), QString::fromLatin1(argv[2]));
        for (int i = 0;; ++i) {
            store.addRecord(
                VaruFixtures::makeRecord(QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')), i));
            store.writeValue(VaruSettingsKey::packParams, QString(200 + i % 50, QLatin1Char('x')));
            store.sync();
            if (i == 0) {
                printf("saved\n");
                fflush(stdout);
            }
        }
    }
    TestDataCenter test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_datacenter.moc"
