// The simulator's hardening switches: the hardened copy of an app made here with aapt is
// another app in exactly the way asked, as aapt reads it back.
#include "sim/simulator.h"
#include "tests/fixtures/fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace VaruFixtures;

// Builds one upload APK once, then for each change kind hardens it in its own simulator and checks
// the readback from aapt for lines that must appear and lines that must not.
class TestHardenChange : public QObject
{
    Q_OBJECT

    QTemporaryDir mDir;
    // Path of the two-activity APK built in initTestCase; every data row hardens this same file,
    // so the rows differ only in the change they ask for.
    QString mUpload;

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // Two activities are declared so that remove-activity has one to drop and one to keep;
        // that row expects Second kept and Main gone.
        ApkSpec shape;
        shape.applicationElements
            = QStringLiteral("    <activity android:name=\"com.example.app.Main\"/>\n"
                             "    <activity android:name=\"com.example.app.Second\"/>\n");
        QString error;
        mUpload = makeApk(mDir.path(), QStringLiteral("upload.apk"), shape, &error);
        // makeApk returns an empty path when it fails and puts the reason in error.
        QVERIFY2(!mUpload.isEmpty(), qPrintable(error));
    }

    void hardenedCopyChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("has"); // lines of aapt's badging and xmltree
        // The none row lists the camera permission and the guard service here, so an unchanged
        // copy is shown to add neither of them.
        QTest::addColumn<QStringList>("lacks");

        // These are exact aapt lines reused across rows; app is the upload's own package line, so
        // every row that changes the package or the version lists it under lacks.
        const QString app = "package: name='com.example.app' versionCode='3' versionName='1.2'";
        const QString main = "android:name(0x01010003)=\"com.example.app.Main\"";
        const QString camera = "uses-permission: name='android.permission.CAMERA'";
        const QString guard = "android:name(0x01010003)=\"com.example.app.VaruGuardService\"";
        QTest::newRow("none") << "none" << QStringList{app, main, "UMENG_CHANNEL"}
                              << QStringList{camera, guard};
        QTest::newRow("package")
            << "package"
            << QStringList{"package: name='com.example.app.other' versionCode='3' "
                           "versionName='1.2'",
                   main}
            << QStringList{app, camera, guard};
        QTest::newRow("lower-version-code")
            << "lower-version-code"
            << QStringList{"package: name='com.example.app' versionCode='2' versionName='1.2'",
                   main}
            << QStringList{app, camera, guard};
        QTest::newRow("remove-activity")
            << "remove-activity"
            << QStringList{app, "android:name(0x01010003)=\"com.example.app.Second\""}
            << QStringList{main, camera, guard};
        // Only this row adds anything: it expects the camera permission and a service element
        // named as the guard with an exported attribute, and it forbids nothing.
        QTest::newRow("add-dangerous")
            << "add-dangerous"
            << QStringList{app, main, camera, "E: service", guard,
                   "A: android:exported(0x01010010)=(type 0x12)0xffffffff"}
            << QStringList();
    }

    void hardenedCopyChanged()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, has);
        QFETCH(QStringList, lacks);
        // Each row gets its own data directory named after its change, so the simulators of
        // different rows share no state.
        VaruSimulator sim(mDir.filePath(change).toStdString());
        sim.setSignOutput(false);
        // None is the default kind, so the none row skips parse; every other row must parse, and
        // parse writes the kind through the pointer.
        VaruHardenChange::Kind kind = VaruHardenChange::Kind::None;
        QCOMPARE(
            change == QLatin1String("none") || VaruHardenChange::parse(change.toStdString(), &kind),
            true);
        sim.setHardenChange(kind);
        // The job is keyed by the upload's md5, and the same key fetches the hardened path back.
        const std::string md5 = md5sum(mUpload).toStdString();
        QVERIFY(sim.addHardenedJob(md5, mUpload.toStdString()));
        const QString hardened = QString::fromStdString(sim.hardenedPath(md5));
        QVERIFY(!hardened.isEmpty());
        // code receives only the badging run's exit status; the xmltree run is called without it,
        // so the comparison below checks only the first run.
        int code = -1;
        const QString read = run(QStringLiteral("aapt"),
                                 {QStringLiteral("dump"), QStringLiteral("--include-meta-data"),
                                     QStringLiteral("badging"), hardened},
                                 &code)
            + run(QStringLiteral("aapt"),
                {QStringLiteral("dump"), QStringLiteral("xmltree"), hardened,
                    QStringLiteral("AndroidManifest.xml")});
        QCOMPARE(code, 0);
        // Each line is searched in the joined output of both dumps, so it may come from either
        // one.
        for (const QString &line : has)
            QVERIFY2(read.contains(line), qPrintable(line + QStringLiteral(" not in\n") + read));
        for (const QString &line : lacks)
            QVERIFY2(!read.contains(line), qPrintable(line + QStringLiteral(" in\n") + read));
        // The shell file is there as with every hardening.
        QVERIFY(!readEntry(hardened, QStringLiteral("assets/varu_shell.dat")).isEmpty());
    }

    // varusim names what it cannot do rather than starting without it.
    void unknownChangeRefused()
    {
        // An unknown change must make varusim exit with code 2 and start its output with the
        // refusal; the rest of the output is not checked.
        int code = -1;
        const QString output = run(QStringLiteral(VARU_BIN_DIR "/varusim"),
            {QStringLiteral("--harden-change"), QStringLiteral("rename-everything")}, &code);
        QCOMPARE(code, 2);
        QVERIFY2(output.startsWith(QStringLiteral("varusim: bad hardening change "
                                                  "rename-everything\n")),
            qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestHardenChange)
#include "tst_hardenchange.moc"
