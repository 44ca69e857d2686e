/*
 * Tests the launcher by copying the built launcher into a temporary install layout next to a
 * shell-script main program, which appends one line to a marker file each time it starts. Each run
 * points HOME into the temporary folder. initTestCase must run first: it builds that layout, the
 * marker path and a user-dirs.dirs naming the desktop folder Schreibtisch, and shortcutAndStart,
 * noDesktopFolder and noMainProgram reuse those members. menuEntry and installedEntry build their
 * own temporary trees to check how Exec lines are escaped, and pass every entry through
 * desktop-file-validate.
 */
#include "tests/fixtures/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Lines the stand-in main program wrote: one per start.
int starts(const QString &marker)
{
    QFile file(marker);
    // A missing marker means no start yet, so the count is 0 rather than a failure.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Each start appends exactly one "started\n", so newlines count starts: two runs give 2.
    return file.readAll().count('\n');
}

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT

private:
    // Holds the whole install layout, the fake home and the marker for every test, and is removed
    // when the test object is destroyed.
    QTemporaryDir mDir;
    QString mLauncher;
    QString mMarker;
    QString mDesktop;

    // Runs the launcher with its own HOME; returns its exit code.
    int runLauncher(const QString &launcher, bool withHome = true)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without XDG_CONFIG_HOME the user folders are read from $HOME/.config, where initTestCase
        // put user-dirs.dirs.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        if (withHome)
            env.insert(QStringLiteral("HOME"), mDir.filePath(QStringLiteral("home")));
        else
            env.remove(QStringLiteral("HOME"));
        process.setProcessEnvironment(env);
        process.start(launcher, QStringList());
        // A launcher that hangs past 30 s yields -1, and so does a crash exit on the next line, so
        // QCOMPARE against 0 fails in both cases.
        if (!process.waitForFinished(30000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        // An installed layout: the launcher, and a stand-in main program that records its start.
        const QString app = mDir.filePath(QStringLiteral("Varu PC"));
        // The space in "Varu PC" makes every Exec line need quoting.
        QDir().mkpath(app + QStringLiteral("/bin"));
        mLauncher = app + QStringLiteral("/VaruPC");
        QVERIFY(QFile::copy(QStringLiteral(VARU_BUILD_DIR "/VaruPC"), mLauncher));
        mMarker = mDir.filePath(QStringLiteral("starts.txt"));
        // The marker path is embedded in single quotes in the script, so the path with its spaces
        // stays one argument to the redirection.
        VaruFixtures::writeScript(
            app + QStringLiteral("/bin/VaruPC"), "echo started >> '" + mMarker.toUtf8() + "'\n");
        // The user's desktop folder, as the freedesktop user folders name it.
        mDesktop = mDir.filePath(QStringLiteral("home/Schreibtisch"));
        QDir().mkpath(mDesktop);
        QDir().mkpath(mDir.filePath(QStringLiteral("home/.config")));
        QFile dirs(mDir.filePath(QStringLiteral("home/.config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // XDG_DESKTOP_DIR points at a folder not named Desktop, so a launcher that guessed the
        // name would miss it; the file is closed when dirs leaves scope, before any test runs.
        dirs.write("# user folders\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    }

    void shortcutAndStart()
    {
        // The first run must create the shortcut and start the main program.
        QCOMPARE(runLauncher(mLauncher), 0);
        const QString entry = mDesktop + QStringLiteral("/VaruPC.desktop");
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(text.contains(QStringLiteral("\nName=VaruPC\n")));
        QVERIFY(text.contains(QStringLiteral("\nComment=Shortcut\n")));
        // The path contains a space but no character the Desktop Entry format escapes, so the
        // quotes alone are expected; on failure the whole entry is printed.
        QVERIFY2(
            text.contains(QStringLiteral("\nExec=\"%1/Varu PC/bin/VaruPC\"\n").arg(mDir.path())),
            qPrintable(text));
        // The shortcut must be executable by its owner.
        QVERIFY(QFileInfo(entry).permissions() & QFileDevice::ExeOwner);
        // Polled for up to 10 s rather than read once, so a marker line written after the launcher
        // has already returned still counts.
        QTRY_COMPARE_WITH_TIMEOUT(starts(mMarker), 1, 10000);

        // Again: one entry, a second start.
        QCOMPARE(runLauncher(mLauncher), 0);
        // A second run must rewrite the same shortcut, leaving exactly one file in the desktop
        // folder.
        QCOMPARE(
            QDir(mDesktop).entryList(QDir::Files), QStringList{QStringLiteral("VaruPC.desktop")});
        QTRY_COMPARE_WITH_TIMEOUT(starts(mMarker), 2, 10000);
    }

    void noDesktopFolder()
    {
        // Counts from whatever earlier tests left, so this test does not depend on how often the
        // launcher has run.
        const int before = starts(mMarker);
        // HOME is removed, so no desktop folder can be found; the launcher must still exit 0 and
        // start the main program once.
        QCOMPARE(runLauncher(mLauncher, false), 0);
        QTRY_COMPARE_WITH_TIMEOUT(starts(mMarker), before + 1, 10000);
    }

    // The application menu's entry (and the desktop shortcut where a desktop folder exists)
    // for installs whose path needs escaping; every entry passes desktop-file-validate.
    void menuEntry_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("exec");
        // Columns: the install folder name, whether home gets a Desktop folder, and the expected
        // Exec line with %1 for the temporary root.
        QTest::newRow("a space, no desktop folder")
            << "Varu PC" << false << "Exec=\"%1/Varu PC/bin/VaruPC\"";
        QTest::newRow("a backslash, a percent sign and a dollar, with a desktop folder")
            << "a\\b 100%x $y" << true << "Exec=\"%1/a\\\\\\\\b 100%%x \\\\$y/bin/VaruPC\"";
    }
    void menuEntry()
    {
        QFETCH(QString, folder);
        QFETCH(bool, desktop);
        QFETCH(QString, exec);
        // Each row gets its own root so the escaped folder names of the two rows never meet.
        QTemporaryDir root;
        const QString app = root.filePath(folder);
        QDir().mkpath(app + QStringLiteral("/bin"));
        // Copies the launcher from the layout built in initTestCase, so this test needs it to have
        // run.
        QVERIFY(QFile::copy(mLauncher, app + QStringLiteral("/VaruPC")));
        QVERIFY(QFile::copy(QStringLiteral(VARU_BUILD_DIR "/bin/VaruPC.png"),
            app + QStringLiteral("/bin/VaruPC.png")));
        // This main program only exits; the test checks files, not starts.
        VaruFixtures::writeScript(app + QStringLiteral("/bin/VaruPC"), "true\n");
        const QString home = root.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        if (desktop)
            QDir().mkpath(home + QStringLiteral("/Desktop"));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With both XDG variables removed, the menu entry and icon go under $HOME/.local/share,
        // and with no user-dirs.dirs here the desktop folder is $HOME/Desktop.
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(env);
        process.start(app + QStringLiteral("/VaruPC"), QStringList());
        QVERIFY(process.waitForFinished(30000));

        const QString entry = home + QStringLiteral("/.local/share/applications/VaruPC.desktop");
        const QString shortcut = home + QStringLiteral("/Desktop/VaruPC.desktop");
        // The shortcut must exist exactly when the row created a Desktop folder.
        QCOMPARE(QFileInfo::exists(shortcut), desktop);
        for (const QString &path : desktop ? QStringList{entry, shortcut} : QStringList{entry}) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
            // exec.arg fills only %1, so the %% in the expected line stays literal.
            QVERIFY2(lines.contains(exec.arg(root.path())), qPrintable(lines.join('\n')));
            int code = -1;
            const QString verdict
                = VaruFixtures::run(QStringLiteral("desktop-file-validate"), {path}, &code);
            // The validator is expected to give empty text and exit code 0.
            QCOMPARE(verdict, QString());
            QCOMPARE(code, 0);
        }
        // The icon is installed as lowercase varupc.png in the 256x256 hicolor folder.
        QFile icon(home + QStringLiteral("/.local/share/icons/hicolor/256x256/apps/varupc.png"));
        QVERIFY(icon.open(QIODevice::ReadOnly));
        // Checks that the first eight bytes match the PNG file signature.
        QCOMPARE(icon.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
    }

    // cmake --install puts the same entry and icon under the prefix (CMake itself installs
    // into no path with a backslash: the launcher's rows cover that).
    void installedEntry()
    {
#ifdef VARU_NO_GUI
        // Without the main program there is nothing for the install step to place, so the test is
        // skipped.
        QSKIP("this build leaves out the main program");
#endif
        QTemporaryDir root;
        // The prefix has a space, a percent sign and a dollar sign, so the installed Exec line
        // needs the same escaping as the launcher's second row.
        const QString prefix = root.filePath(QStringLiteral("opt 100%x $y"));
        int code = -1;
        const QString log = VaruFixtures::run(QStringLiteral("cmake"),
            {"--install", VARU_BUILD_DIR, "--prefix", prefix}, &code, 300000);
        // On failure the install log is printed.
        QVERIFY2(code == 0, qPrintable(log));
        const QString entry = prefix + QStringLiteral("/share/applications/VaruPC.desktop");
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        // Same escaping as the launcher: $ becomes \\$ and % becomes %%.
        QVERIFY2(lines.contains(
                     QStringLiteral("Exec=\"%1/opt 100%%x \\\\$y/bin/VaruPC\"").arg(root.path())),
            qPrintable(lines.join('\n')));
        QCOMPARE(
            VaruFixtures::run(QStringLiteral("desktop-file-validate"), {entry}, &code), QString());
        QCOMPARE(code, 0);
        QVERIFY(QFileInfo::exists(
            prefix + QStringLiteral("/share/icons/hicolor/256x256/apps/varupc.png")));
        QVERIFY(QFileInfo::exists(prefix + QStringLiteral("/bin/VaruPC")));
    }

    void noMainProgram()
    {
        // This folder holds the launcher but no bin/VaruPC.
        const QString lonely = mDir.filePath(QStringLiteral("lonely"));
        QDir().mkpath(lonely);
        QVERIFY(QFile::copy(mLauncher, lonely + QStringLiteral("/VaruPC")));
        // Removes the shortcut shortcutAndStart left, so the file read below must come from this
        // run.
        QFile::remove(mDesktop + QStringLiteral("/VaruPC.desktop"));
        // Even with no main program present, the launcher must exit 0.
        QCOMPARE(runLauncher(lonely + QStringLiteral("/VaruPC")), 0);
        QFile file(mDesktop + QStringLiteral("/VaruPC.desktop"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The entry is compared as bytes, so the expected path is encoded with QFile::encodeName.
        QVERIFY(file.readAll().contains(QFile::encodeName(lonely + QStringLiteral("/bin/VaruPC"))));
    }
};

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
