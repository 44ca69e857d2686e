/*
 * Tests how VaruApkInfo reads its stored JSON form, older and newer keys included, and how it
 * writes that form back. It also covers the size, time and status texts and the rules that tie the
 * file state to the task state. Before any test, user folders are isolated and a user is logged
 * in. Most cases build an info from storedForm, a complete stored object that each row edits.
 * readFromFile and readRefusedAtOnce construct from an APK path instead, where the parse result
 * comes through sigApkParseResult or errorInfo.
 */
#include "core/usermodel.h"
#include "platform/os/toolpaths.h"
#include "tasks/apkinfo.h"
#include "tasks/apkparser.h"
#include "tests/fixtures/fixtures.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns a complete stored form; each key in extra replaces the default, and a null value removes
// the key, so md5 set to Null yields a form with no md5 at all.
QJsonObject storedForm(const QJsonObject &extra = QJsonObject())
{
    QJsonObject object{{QStringLiteral("edition"), QStringLiteral("2.0")},
        {QStringLiteral("fileName"), QStringLiteral("app.apk")},
        {QStringLiteral("filePath"), QStringLiteral("/apks/app.apk")},
        {QStringLiteral("fileSize"), 2048},
        {QStringLiteral("md5"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
        {QStringLiteral("packageName"), QStringLiteral("com.example")},
        {QStringLiteral("time"), 1700000000000.0}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().isNull())
            object.remove(it.key());
        else
            object.insert(it.key(), it.value());
    }
    return object;
}

} // namespace

class TestApkInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    QTemporaryDir mDir;

private slots:
    void initTestCase()
    {
        VaruFixtures::isolateUserFolders(mHome);
        VaruUserModel::instance()->login(QStringLiteral("10001"), QStringLiteral("key"));
    }

    // The rows sit on the unit boundaries: plain bytes below 1024, kilobytes with two decimals up
    // to 1048575 (which shows 1024.00K rather than moving up a unit), then megabytes up to
    // 1073741823; at 1073741824 the text falls back to bytes, and zero shows as a dash.
    void sizeText_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "-";
        QTest::newRow("1") << qint64(1) << "1B";
        QTest::newRow("1023") << qint64(1023) << "1023B";
        QTest::newRow("1024") << qint64(1024) << "1.00K";
        QTest::newRow("1536") << qint64(1536) << "1.50K";
        QTest::newRow("1048575") << qint64(1048575) << "1024.00K";
        QTest::newRow("1048576") << qint64(1048576) << "1.00M";
        QTest::newRow("1073741823") << qint64(1073741823) << "1024.00M";
        QTest::newRow("1073741824") << qint64(1073741824) << "1073741824B";
    }
    void sizeText()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        VaruApkInfo info(storedForm({{QStringLiteral("fileSize"), double(size)}}));
        // For zero only the dash text is checked, not the stored size.
        if (size > 0)
            QCOMPARE(info.fileSize(), size);
        QCOMPARE(info.sizeText(), text);
    }

    void timeTexts()
    {
        VaruApkInfo restored(storedForm());
        // time is in milliseconds since the epoch, and the text is in local time, so the expected
        // text is formatted the same way instead of being written out.
        QCOMPARE(restored.time(), 1700000000000LL);
        QCOMPARE(restored.timeText(),
            QDateTime::fromMSecsSinceEpoch(1700000000000LL)
                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        // An object with no keys gives time 0 and a dash for both the time and the size text.
        VaruApkInfo empty(QJsonObject{});
        QCOMPARE(empty.time(), 0);
        QCOMPARE(empty.timeText(), QStringLiteral("-"));
        QCOMPARE(empty.sizeText(), QStringLiteral("-"));
    }

    void statusText_data()
    {
        // The text comes from the pair of states. Idle shows the file's stage and Queued shows
        // queuing whatever the file. Running shows the next step: uploading from Waiting, and from
        // Downloaded signing only when autoOn is set, downloading otherwise. Failed and Paused
        // name the step that follows the file's stage, and a None file gives an empty text unless
        // it is queued.
        QTest::addColumn<VaruApkInfo::FileState>("fileState");
        QTest::addColumn<VaruApkInfo::TaskState>("taskState");
        QTest::addColumn<bool>("autoOn");
        QTest::addColumn<QString>("text");
        QTest::newRow("waiting idle") << VaruApkInfo::FileState::Waiting
                                      << VaruApkInfo::TaskState::Idle << false << "文件待加固";
        QTest::newRow("uploaded idle") << VaruApkInfo::FileState::Uploaded
                                       << VaruApkInfo::TaskState::Idle << false << "文件已上传";
        QTest::newRow("reinforced idle") << VaruApkInfo::FileState::Hardened
                                         << VaruApkInfo::TaskState::Idle << false << "文件已加固";
        QTest::newRow("downloaded idle") << VaruApkInfo::FileState::Downloaded
                                         << VaruApkInfo::TaskState::Idle << false << "文件已下载";
        QTest::newRow("completed idle")
            << VaruApkInfo::FileState::Completed << VaruApkInfo::TaskState::Idle << false
            << "签名打包已完成";
        QTest::newRow("none idle")
            << VaruApkInfo::FileState::None << VaruApkInfo::TaskState::Idle << false << "";
        QTest::newRow("queued") << VaruApkInfo::FileState::Hardened
                                << VaruApkInfo::TaskState::Queued << false << "排队中...";
        QTest::newRow("queued, no file") << VaruApkInfo::FileState::None
                                         << VaruApkInfo::TaskState::Queued << false << "排队中...";
        QTest::newRow("uploading") << VaruApkInfo::FileState::Waiting
                                   << VaruApkInfo::TaskState::Running << false << "文件上传中...";
        QTest::newRow("reinforce failed")
            << VaruApkInfo::FileState::Uploaded << VaruApkInfo::TaskState::Failed << false
            << "文件加固失败";
        QTest::newRow("download paused")
            << VaruApkInfo::FileState::Hardened << VaruApkInfo::TaskState::Paused << false
            << "文件下载已暂停";
        QTest::newRow("downloaded running, auto on")
            << VaruApkInfo::FileState::Downloaded << VaruApkInfo::TaskState::Running << true
            << "签名打包中...";
        QTest::newRow("downloaded running, auto off")
            << VaruApkInfo::FileState::Downloaded << VaruApkInfo::TaskState::Running << false
            << "文件下载中...";
        QTest::newRow("downloaded done, auto on")
            << VaruApkInfo::FileState::Downloaded << VaruApkInfo::TaskState::Completed << true
            << "文件下载已完成";
        QTest::newRow("downloaded done, auto off")
            << VaruApkInfo::FileState::Downloaded << VaruApkInfo::TaskState::Completed << false
            << "文件下载已完成";
        QTest::newRow("sign and pack done")
            << VaruApkInfo::FileState::Completed << VaruApkInfo::TaskState::Completed << false
            << "签名打包已完成";
        QTest::newRow("no step") << VaruApkInfo::FileState::None << VaruApkInfo::TaskState::Running
                                 << false << "";
    }
    void statusText()
    {
        QFETCH(VaruApkInfo::FileState, fileState);
        QFETCH(VaruApkInfo::TaskState, taskState);
        QFETCH(bool, autoOn);
        QFETCH(QString, text);
        // status holds the file state as an int, and the constructor must read the same state
        // back.
        VaruApkInfo info(storedForm({{QStringLiteral("status"), static_cast<int>(fileState)}}));
        QCOMPARE(info.fileState(), fileState);
        info.setTaskState(taskState);
        QCOMPARE(info.displayStateText(autoOn), text);
        // A caller's text stands in for the computed one.
        info.setTaskState(taskState, QStringLiteral("上传 10%"));
        QCOMPARE(info.displayStateText(autoOn), QStringLiteral("上传 10%"));
    }

    void taskStateRules()
    {
        // The signal's int arguments go new task state, previous task state, file state: here
        // Running 2 after Idle 0 with file state 1, and later Failed -1 after Completed 4 once the
        // file is Uploaded, which is 10.
        VaruApkInfo info(storedForm({{QStringLiteral("status"), 1}}));
        QSignalSpy changed(&info, &VaruApkInfo::sigApkTaskStateChanged);
        info.setTaskState(VaruApkInfo::TaskState::Running, QStringLiteral("a"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last(), (QList<QVariant>{2, 0, 1}));
        // The same state again only replaces the text.
        info.setTaskState(VaruApkInfo::TaskState::Running, QStringLiteral("b"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(info.stateText(), QStringLiteral("b"));
        // A finished step: the task becomes completed and its text is cleared, silently.
        info.setFileState(VaruApkInfo::FileState::Uploaded);
        QCOMPARE(info.taskState(), VaruApkInfo::TaskState::Completed);
        QCOMPARE(info.stateText(), QString());
        QCOMPARE(changed.count(), 1);
        // Queuing a completed task changes nothing.
        info.setTaskState(VaruApkInfo::TaskState::Queued);
        QCOMPARE(info.taskState(), VaruApkInfo::TaskState::Completed);
        QCOMPARE(changed.count(), 1);
        // A failed task is no longer completed, so a later Queued is accepted; only a completed
        // task refuses to be queued.
        info.setTaskState(VaruApkInfo::TaskState::Failed, QStringLiteral("x"));
        QCOMPARE(changed.last(), (QList<QVariant>{-1, 4, 10}));
        info.setTaskState(VaruApkInfo::TaskState::Queued);
        QCOMPARE(info.taskState(), VaruApkInfo::TaskState::Queued);
    }

    void storedFormRoundTrip()
    {
        // The file is created empty so that the reinforced path names a file that exists.
        const QString reinforced = mDir.filePath(QStringLiteral("app_varu.apk"));
        QFile file(reinforced);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        VaruApkInfo info(storedForm(
            {{QStringLiteral("status"), 30}, {QStringLiteral("reinforcedFilePath"), reinforced}}));
        QString json;
        QVERIFY(info.toJson(json));
        // toJson writes compact JSON with the keys in sorted order; the task state is not written.
        QCOMPARE(json,
            QStringLiteral(
                "{\"edition\":\"2.0\",\"fileName\":\"app.apk\",\"filePath\":\"/apks/app.apk\","
                "\"fileSize\":2048,\"md5\":\"0123456789ABCDEF0123456789ABCDEF\","
                "\"packageName\":\"com.example\",\"reinforcedFilePath\":\"%1\","
                "\"status\":30,\"time\":1700000000000}")
                .arg(reinforced));
        VaruApkInfo again(QJsonDocument::fromJson(json.toUtf8()).object());
        QString jsonAgain;
        QVERIFY(again.toJson(jsonAgain));
        QCOMPARE(jsonAgain, json);
        // A restored info starts Idle whatever its file state.
        QCOMPARE(again.taskState(), VaruApkInfo::TaskState::Idle);
    }

    void olderStoredForms_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<VaruApkInfo::FileState>("fileState");
        // status wins over the older state and jiagu keys. Without status, state 0 with jiagu 1
        // gives Hardened, whether they are given as numbers or as numeric text. Any other pair, no
        // keys at all included, falls back to Uploaded.
        QTest::newRow("status wins") << QJsonObject{{"status", 40}, {"state", 0}, {"jiagu", 1}}
                                     << VaruApkInfo::FileState::Completed;
        QTest::newRow("state text 0, jiagu 1")
            << QJsonObject{{"state", "0"}, {"jiagu", 1}} << VaruApkInfo::FileState::Hardened;
        QTest::newRow("state 0, jiagu text 1")
            << QJsonObject{{"state", 0}, {"jiagu", "1"}} << VaruApkInfo::FileState::Hardened;
        QTest::newRow("jiagu 2") << QJsonObject{{"state", 0}, {"jiagu", 2}}
                                 << VaruApkInfo::FileState::Uploaded;
        QTest::newRow("state 1") << QJsonObject{{"state", 1}, {"jiagu", 1}}
                                 << VaruApkInfo::FileState::Uploaded;
        QTest::newRow("neither") << QJsonObject{} << VaruApkInfo::FileState::Uploaded;
    }
    void olderStoredForms()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(VaruApkInfo::FileState, fileState);
        VaruApkInfo info(storedForm(extra));
        QCOMPARE(info.fileState(), fileState);
    }

    // The newer keys are optional: a failure's reason, a finished run's notice, and whether
    // the task was under way when the client stopped. Each is written back as it was read.
    void newerStoredKeys_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<VaruApkInfo::TaskState>("taskState");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("underWay");
        // The failure text is the status with the code in parentheses, then the text on a new
        // line; english and step are not shown but must be written back.
        const QJsonObject failed{{"code", 3}, {"status", "网络异常"}, {"text", "服务器中断了连接"},
            {"english", "the server closed the connection"}, {"step", "download"}};
        QTest::newRow("failed") << QJsonObject{{"status", 20}, {"failure", failed}}
                                << VaruApkInfo::TaskState::Failed << "网络异常"
                                << "网络异常 (3)\n服务器中断了连接" << false;
        // A failure of a named kind keeps its kind.
        QJsonObject named = failed;
        named.insert("code", 120);
        named.insert("status", "签名打包失败，Keystore密码错误");
        named.insert("text", "Keystore密码错误");
        named.insert("step", "signing");
        named.insert("kind", "WRONG_STORE_PASSWORD");
        // With a kind set, the failure text is only the status and the code; the text field is
        // left out.
        QTest::newRow("failed, of a kind")
            << QJsonObject{{"status", 30}, {"failure", named}} << VaruApkInfo::TaskState::Failed
            << "签名打包失败，Keystore密码错误"
            << "签名打包失败，Keystore密码错误 (120)" << false;
        // A notice is appended to the completed text inside full-width parentheses, and the task
        // state stays Idle.
        QTest::newRow("notice") << QJsonObject{{"status", 40},
            {"notice", "渠道 007 将按整数 7 写入"}}
                                << VaruApkInfo::TaskState::Idle
                                << "签名打包已完成（渠道 007 将按整数 7 写入）"
                                << "" << false;
        // underWay is read and kept, but it does not change the task state.
        QTest::newRow("under way") << QJsonObject{{"status", 10}, {"underWay", true}}
                                   << VaruApkInfo::TaskState::Idle << "文件已上传"
                                   << "" << true;
        // A failure without a code is not taken: the task stays Idle, the text is the file
        // stage's, and failureText is empty.
        QTest::newRow("failure without a code")
            << QJsonObject{{"status", 20}, {"failure", QJsonObject{{"status", "网络异常"}}}}
            << VaruApkInfo::TaskState::Idle << "文件已加固"
            << "" << false;
    }
    void newerStoredKeys()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(VaruApkInfo::TaskState, taskState);
        QFETCH(QString, status);
        QFETCH(QString, failure);
        QFETCH(bool, underWay);
        VaruApkInfo info(storedForm(extra));
        QCOMPARE(info.taskState(), taskState);
        QCOMPARE(info.displayStateText(), status);
        QCOMPARE(info.failureText(), failure);
        QCOMPARE(info.wasUnderWay(), underWay);
        QString json;
        QVERIFY(info.toJson(json));
        const QJsonObject written = QJsonDocument::fromJson(json.toUtf8()).object();
        // Every key from extra must be written back unchanged, except a failure that was not
        // taken, which is skipped.
        for (const QString &key : extra.keys()) {
            if (key != QLatin1String("failure") || !failure.isEmpty())
                QCOMPARE(written.value(key), extra.value(key));
        }
        // Queued again, the task is tried anew: none of them is kept.
        info.setTaskState(VaruApkInfo::TaskState::Queued);
        QVERIFY(info.toJson(json));
        // reinforcedFilePath and underWay are written even though storedForm gives neither, so
        // they appear for every row; failure and notice are gone.
        QCOMPARE(QJsonDocument::fromJson(json.toUtf8()).object().keys(),
            (QStringList{"edition", "fileName", "filePath", "fileSize", "md5", "packageName",
                "reinforcedFilePath", "status", "time", "underWay"}));
        QVERIFY(info.notice().isEmpty() && info.failureText().isEmpty());
    }

    void incompleteStoredFormIsEmpty()
    {
        // Without md5 the form is incomplete: the info holds no file state and no package name,
        // and toJson fails and leaves its output string as it was.
        VaruApkInfo info(storedForm(
            {{QStringLiteral("md5"), QJsonValue::Null}, {QStringLiteral("status"), 20}}));
        QCOMPARE(info.fileState(), VaruApkInfo::FileState::None);
        QCOMPARE(info.packageName(), QString());
        QString out = QStringLiteral("untouched");
        QVERIFY(!info.toJson(out));
        QCOMPARE(out, QStringLiteral("untouched"));
    }

    void hardenedPathNeedsAFile()
    {
        VaruApkInfo info(
            storedForm({{QStringLiteral("reinforcedFilePath"), QStringLiteral("/old.apk")}}));
        // An empty path and a path to a missing file are both ignored, so the old path stays.
        info.setHardenedFilePath(QString());
        info.setHardenedFilePath(mDir.filePath(QStringLiteral("missing.apk")));
        QCOMPARE(info.hardenedFilePath(), QStringLiteral("/old.apk"));
        QFile file(mDir.filePath(QStringLiteral("there.apk")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        info.setHardenedFilePath(file.fileName());
        QCOMPARE(info.hardenedFilePath(), file.fileName());
    }

    void readFromFile()
    {
        const QString apk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("game.apk"));
        QVERIFY(!apk.isEmpty());
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        VaruApkInfo info(apk);
        // The spy is made after the constructor, so the parse result must arrive later from the
        // event loop, carrying the path, the error and the tip.
        QSignalSpy done(&info, &VaruApkInfo::sigApkParseResult);
        QVERIFY(done.wait(30000));
        QCOMPARE(done.first().at(0).toString(), apk);
        QCOMPARE(
            qvariant_cast<VaruApkParser::Error>(done.first().at(1)), VaruApkParser::Error::NoError);
        QCOMPARE(done.first().at(2).toString(), QString());
        QCOMPARE(info.fileState(), VaruApkInfo::FileState::Waiting);
        QCOMPARE(info.taskState(), VaruApkInfo::TaskState::Idle);
        QCOMPARE(info.md5(), VaruFixtures::md5sum(apk));
        QCOMPARE(info.packageName(), QStringLiteral("com.example.app"));
        // edition is the versionName that makeApk writes.
        QCOMPARE(info.edition(), QStringLiteral("1.2"));
        QCOMPARE(info.fileName(), QStringLiteral("game.apk"));
        // time is taken when the file is read, so it must fall between before and now.
        QVERIFY(info.time() >= before && info.time() <= QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(info.displayStateText(), QStringLiteral("文件待加固"));
    }

    void readRefusedAtOnce_data()
    {
        QTest::addColumn<bool>("toolMissing");
        QTest::addColumn<VaruApkParser::Error>("code");
        QTest::newRow("missing file") << false << VaruApkParser::Error::FileMissing;
        QTest::newRow("missing reader") << true << VaruApkParser::Error::ReaderUnavailable;
    }
    void readRefusedAtOnce()
    {
        QFETCH(bool, toolMissing);
        QFETCH(VaruApkParser::Error, code);
        QTemporaryDir empty;
        QString apk = mDir.filePath(QStringLiteral("nothing-here.apk"));
        // For the missing reader a real APK is given, but the tool base points at an empty folder;
        // the base is reset right after construction, so the refusal must already have happened
        // inside the constructor.
        if (toolMissing) {
            apk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("other.apk"));
            VaruOs::setToolBaseForTesting(empty.path());
        }
        VaruApkInfo info(apk);
        VaruOs::setToolBaseForTesting(QString());
        VaruApkParser::Error error = VaruApkParser::Error::NoError;
        QString tip;
        info.errorInfo(error, tip);
        QCOMPARE(error, code);
        QVERIFY(!tip.isEmpty());
        QCOMPARE(info.fileState(), VaruApkInfo::FileState::None);
    }
};

QTEST_GUILESS_MAIN(TestApkInfo)
#include "tst_apkinfo.moc"
