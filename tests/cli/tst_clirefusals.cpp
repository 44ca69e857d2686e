// What the command line says of inputs it cannot use, and what it leaves on disk then: each
// refusal names its cause, no output appears, nothing is left half-written.
#include "apk/zip/zipreader.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/smalldisk.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/varurun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

#include <memory>

using VaruFixtures::kAlias;
using VaruFixtures::kKeyPass;
using VaruFixtures::kStorePass;
using Run = VaruFixtures::VaruRun;

namespace {

// The path to the binary under test, joined from the VARU_BIN_DIR macro and "/varu" by
// string-literal concatenation; the shell-driven run in leftovers passes it as $0.
const QString kVaru = QStringLiteral(VARU_BIN_DIR "/varu");

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// the same; maps() relies on that to answer false instead of failing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden names are listed too, so a dot-named temporary left behind counts as a leftover. Sorting
// by name makes the comparisons with expected lists independent of directory order. A folder that
// does not exist yields an empty list, the same as an empty folder.
QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Returns a copy of the named entry, or a default-constructed entry when the name is absent. The
// offsets it carries point into apk, so they are valid only for those same bytes.
VaruZipEntry entryOf(const QByteArray &apk, const QByteArray &name)
{
    VaruZipReader zip;
    zip.open(VaruByteView(apk));
    const VaruZipEntry *entry = zip.find(name);
    return entry ? *entry : VaruZipEntry();
}

// Writes value little-endian, as ZIP header fields are stored, over two bytes starting at at; at +
// 2 must lie within bytes.
void put16(QByteArray &bytes, qint64 at, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + at);
}

// The four-byte counterpart of put16, used for ZIP size fields.
void put32(QByteArray &bytes, qint64 at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

// Whether the process holds path mapped, as its memory map lists it.
bool maps(qint64 pid, const QString &path)
{
    // Reads Linux's /proc/<pid>/maps and looks for the path's file-system encoding. It turns true
    // once the process has mmapped the file and stays false for a process that has exited.
    return readFile(QStringLiteral("/proc/%1/maps").arg(pid)).contains(QFile::encodeName(path));
}

} // namespace

// Runs the varu binary as a separate process and judges its exit code, its two output streams and
// the folder it was told to write to. initTestCase builds the shared APKs and keystore once. init
// empties the output folder before every row, which lets each row demand an empty folder
// afterwards.
class TestCliRefusals : public QObject
{
    Q_OBJECT

    VaruFixtures::TestDir mDir;
    // Built by initTestCase and never changed. The damage tests read its bytes and rely on the
    // library being stored and the asset deflated.
    QString mApk; // a stored native library, a deflated asset; minSdkVersion 19
    // Lives directly in the test folder, not the output folder, so init's clearing does not remove
    // it.
    QString mApk30; // minSdkVersion 30, signed by varu
    QString mKeystore;

    // An empty keystore falls back to the shared one. Passwords always go in the pass:<text> form,
    // so varu never has to prompt.
    QStringList keyArguments(const QString &keystore = QString(), const QString &alias = kAlias)
    {
        return {"--ks", keystore.isEmpty() ? mKeystore : keystore, "--ks-key-alias", alias,
            "--ks-pass", "pass:" + kStorePass, "--key-pass", "pass:" + kKeyPass};
    }
    // The command's arguments for input, writing into the output folder.
    QStringList arguments(const QString &command, const QString &input)
    {
        // "pack unsigned" runs the same pack command without any key arguments. The channel list
        // "a;b;" ends in a separator.
        if (command == "sign")
            return QStringList{"sign", input} + keyArguments() + QStringList{"--out", out()};
        if (command == "pack" || command == "pack unsigned")
            return QStringList{"pack", input, "--name", "UMENG_CHANNEL", "--channels", "a;b;",
                       "--out", out()}
            + (command == "pack" ? keyArguments() : QStringList());
        // Commands such as inspect and verify take only the input and write nothing.
        return {command, input};
    }
    QString out() { return mDir.outputDir(); }

private slots:
    // Fails at once if the binary was not built, since every other slot would then fail with a
    // less clear cause.
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(kVaru));
        VaruFixtures::ApkSpec shape;
        shape.nativeLibrary = true;
        shape.assetSize = 200000;
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"), shape);
        mKeystore = mDir.keystore();
        QVERIFY(!mApk.isEmpty() && !mKeystore.isEmpty());
        // Resets the spec so app30.apk does not inherit the native library and asset size set for
        // app.apk.
        shape = VaruFixtures::ApkSpec();
        shape.minSdk = 30;
        shape.targetSdk = 30;
        const QString app30
            = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app30.apk"), shape);
        // The signed app30 comes from varu itself, so mApk30 carries whatever schemes varu writes
        // for API 30.
        const Run signedRun = VaruFixtures::runVaru(arguments("sign", app30));
        QVERIFY2(signedRun.exitCode == 0, qPrintable(signedRun.err));
        mApk30 = mDir.filePath("app30_signed_zipalign.apk");
        // Moved out of the output folder, because init clears that folder before every later row.
        QVERIFY(QFile::rename(mDir.output("app30_signed_zipalign.apk"), mApk30));
    }
    // Runs before each data row, not once per slot, so every row starts with an empty output
    // folder.
    void init() { mDir.clearOutput(); }

    // Messages that name the cause, and only it.
    void messages_data()
    {
        // $APK, $APK30, $KS, $DIR (the test's folder) and $OUT (the output folder) stand for
        // paths.
        QTest::addColumn<QStringList>("arguments");
        // Left empty in most rows, and then no file is written.
        QTest::addColumn<QByteArray>("channelFile"); // written to $DIR/channels.txt
        QTest::addColumn<int>("exitCode");
        // A leading "out:" or "err:", four characters long, chooses the stream; messages() strips
        // it before searching.
        QTest::addColumn<QString>("said"); // on standard output, else standard error
        QTest::addColumn<QString>("notSaid");
        // The list ends in ';', so an empty channel follows the bad one. Exit code 2 and the
        // quoted "a/b" show the slash is the cause that gets reported.
        QTest::newRow("pack: a channel with a slash, then an empty one")
            << QStringList{"pack", "$APK", "--name", "C", "--channels", "ok;a/b;", "--out", "$OUT"}
            << QByteArray() << 2
            << "err:\"a/b\" is not a channel a file name can carry: it holds a '/'\n"
            << ": \n";
        // The explicit length of 16 is required because the bytes hold NULs; without it the array
        // would stop at the first one. notSaid "app_" means no output name derived from app.apk
        // appears.
        QTest::newRow("pack: a UTF-16 list with a lone surrogate")
            << QStringList{"pack", "$APK", "--name", "C", "--channels-file", "$DIR/channels.txt",
                   "--out", "$OUT"}
            << QByteArray("\xFF\xFEo\0k\0\n\0a\0\x00\xD8"
                          "b\0\n\0",
                   16)
            << 2 << "err:line 2 of $DIR/channels.txt holds a lone UTF-16 surrogate U+D800\n"
            << "app_";
        // In these rows the keystore password needs at least 6 characters and the key password at
        // least 4. Argument errors like these exit with 2, while inputs that cannot be read exit
        // with 1.
        QTest::newRow("sign: a keystore password of 3 characters")
            << QStringList{"sign", "$APK", "--ks", "$KS", "--ks-key-alias", "release", "--ks-pass",
                   "pass:abc", "--out", "$OUT"}
            << QByteArray() << 2
            << "err:varu: --ks-pass: the keystore password must be at least 6 characters\n"
            << "signed";
        QTest::newRow("sign: a key password of 3 characters")
            << QStringList{"sign", "$APK", "--ks", "$KS", "--ks-key-alias", "release", "--ks-pass",
                   "pass:storepass1", "--key-pass", "pass:abc", "--out", "$OUT"}
            << QByteArray() << 2
            << "err:varu: --key-pass: the key password must be at least 4 characters\n"
            << "signed";
        // pack applies the same keystore-password rule as sign, whether its key arguments are
        // complete or not.
        QTest::newRow("pack: a keystore password of 5 characters")
            << QStringList{"pack", "$APK", "--name", "C", "--channels", "a;", "--ks", "$KS",
                   "--ks-key-alias", "release", "--ks-pass", "pass:abcde", "--out", "$OUT"}
            << QByteArray() << 2
            << "err:varu: --ks-pass: the keystore password must be at least 6 characters\n"
            << "packed";
        // rotate checks the old keystore's password by the same minimum, and names the
        // --old-ks-pass option in its message.
        QTest::newRow("rotate: an old keystore password of 3 characters")
            << QStringList{"rotate", "--out", "$OUT/lineage", "--old-ks", "$KS",
                   "--old-ks-key-alias", "release", "--old-ks-pass", "pass:abc", "--ks", "$KS",
                   "--ks-key-alias", "release", "--ks-pass", "pass:storepass1", "--key-pass",
                   "pass:keypass1"}
            << QByteArray() << 2
            << "err:varu: --old-ks-pass: the keystore password must be at least 6 characters\n"
            << "wrote";
        // Exit code 1: the arguments are valid, but the file they name cannot be opened.
        QTest::newRow("verify: no such file")
            << QStringList{"verify", "$DIR/missing.apk"} << QByteArray() << 1
            << "err:varu: $DIR/missing.apk: cannot open $DIR/missing.apk: No such file or "
               "directory\n"
            << "NO_SIGNATURES";
        QTest::newRow("verify: a keystore")
            << QStringList{"verify", "$KS"} << QByteArray() << 1
            << "err:varu: $KS: not an APK: not a ZIP archive that Android reads: no end of "
               "central directory record: not a ZIP archive\n"
            << "NO_SIGNATURES";
        // No trailing newline in said, so only the start of inspect's cause is matched.
        QTest::newRow("inspect: a keystore")
            << QStringList{"inspect", "$KS"} << QByteArray() << 1
            << "err:varu: $KS: not an APK: no end of central directory record"
            << "schemes";
        // The one accepting row. notSaid rules out a first line that lists v3 alone, since the
        // fuller line must say v1 v2 v3. The output folder must still be empty afterwards.
        QTest::newRow("inspect: from API 30, carrying v1, v2 and v3")
            << QStringList{"inspect", "$APK30"} << QByteArray() << 0
            << "out:schemes: v1 v2 v3\nschemes read on API 30 and newer: v3\n"
            << "schemes: v3\n";
    }
    void messages()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, channelFile);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(QString, notSaid);
        // $APK30 is replaced before $APK because $APK is its prefix. In the other order, "$APK30"
        // would become mApk followed by "30".
        const auto expand = [this](QString text) {
            return text.replace("$APK30", mApk30)
                .replace("$APK", mApk)
                .replace("$KS", mKeystore)
                .replace("$OUT", out())
                .replace("$DIR", mDir.path());
        };
        for (QString &argument : arguments)
            argument = expand(argument);
        if (!channelFile.isEmpty())
            QVERIFY(VaruFixtures::writeFile(mDir.filePath("channels.txt"), channelFile));
        const Run run = VaruFixtures::runVaru(arguments);
        // For said "err:varu: --ks-pass: ...", mid(4) leaves "varu: --ks-pass: ...", which is then
        // searched for in standard error.
        const QString stream = said.startsWith("out:") ? run.out : run.err;
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(stream.contains(expand(said.mid(4))), qPrintable(stream));
        // notSaid is searched for in both streams together, so neither may hold it.
        QVERIFY2(!(run.out + run.err).contains(notSaid), qPrintable(run.out + run.err));
        // Holds for the accepting inspect row as well, which must not write into the output folder
        // either.
        QCOMPARE(entriesOf(out()), QStringList());
    }

    // Damaged and hostile APKs: every command that reads one refuses it with its cause, and
    // writes nothing.
    void damagedInput_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("cause");
        // Entries whose bytes overlap, as a ZIP bomb's do: unzip says "overlapped components".
        const QString overlap = "the entries lib/arm64-v8a/libvaru.so and extra.txt overlap";
        // The same overlapping archive goes to every command that reads an APK, so each of them
        // must detect the overlap.
        for (const char *command : {"sign", "pack", "pack unsigned", "inspect", "verify"})
            QTest::addRow("overlapping entries, %s", command) << "overlap" << command << overlap;
        // Unsigned packing checks every entry as signing does.
        QTest::newRow("a flipped byte in a stored entry, pack unsigned")
            << "stored"
            << "pack unsigned"
            << "the entry lib/arm64-v8a/libvaru.so of $INPUT is damaged";
        QTest::newRow("garbage in a deflated entry, pack unsigned")
            << "deflated"
            << "pack unsigned"
            << "the entry assets/big.bin of $INPUT is damaged";
        // The asset's bytes stay intact; only the checksum recorded for them changes.
        QTest::newRow("a wrong CRC-32, pack unsigned")
            << "crc"
            << "pack unsigned"
            << "the entry assets/big.bin of $INPUT is damaged";
        QTest::newRow("compression method 99 on stored bytes, pack unsigned")
            << "method"
            << "pack unsigned"
            << "the entry lib/arm64-v8a/libvaru.so of $INPUT is damaged (compression method 99, "
               "read as deflate)";
        // A manifest is a few kilobytes: one of 20 MiB is too large, not missing.
        for (const char *command : {"sign", "inspect", "verify"})
            QTest::addRow("a manifest of 20 MiB, %s", command)
                << "manifest" << command
                << "AndroidManifest.xml too large: 20971520 bytes, at most 16 MiB";
    }
    void damagedInput()
    {
        QFETCH(QString, damage);
        QFETCH(QString, command);
        QFETCH(QString, cause);
        const QString input = mDir.filePath("damaged.apk");
        // zip appends to an existing archive, so a file left by the previous row must go first.
        // For the manifest case, this also makes zip build a new archive.
        QFile::remove(input);
        // In the manifest case these bytes are still read and looked up, but they are never
        // written, so the checks at 263–265 see the original APK.
        QByteArray bytes = readFile(mApk);
        // zip -0 adds extra.txt stored, after the existing entries. The paths are passed as $0 and
        // $1 instead of being spliced into the script, so spaces or quotes in them cannot break
        // the command.
        if (damage == "overlap") { // a stored entry after the library, which comes last
            QVERIFY(VaruFixtures::writeFile(mDir.filePath("extra.txt"), "after the library"));
            QVERIFY(VaruFixtures::writeFile(input, bytes));
            int code = -1;
            VaruFixtures::run(
                "sh", {"-c", "cd \"$0\" && zip -q -0 \"$1\" extra.txt", mDir.path(), input}, &code);
            QCOMPARE(code, 0);
            bytes = readFile(input);
        }
        const VaruZipEntry library = entryOf(bytes, "lib/arm64-v8a/libvaru.so");
        const VaruZipEntry asset = entryOf(bytes, "assets/big.bin");
        // A precondition on the fixture: method 0 means stored and method 8 means deflate. The
        // damages below assume exactly this layout.
        QVERIFY(library.method == 0 && asset.method == 8);
        // In ZIP headers, central offsets 20 and 24 and local offsets 18 and 22 hold the
        // compressed and uncompressed sizes. All four are set to compressedSize + 4. For a
        // 1000-byte stored library they become 1004, so its data runs 4 bytes into the next
        // header.
        if (damage == "overlap") { // the library's data reaches into the next header
            for (const qint64 field : {library.centralOffset + 20, library.centralOffset + 24,
                     library.localOffset + 18, library.localOffset + 22})
                put32(bytes, field, quint32(library.compressedSize + 4));
        } else if (damage == "stored") {
            // Flips one bit of the stored data. The recorded CRC-32 no longer matches, while the
            // headers stay valid.
            bytes[int(library.dataOffset + 10)] = char(bytes[int(library.dataOffset + 10)] ^ 1);
        } else if (damage == "deflated") {
            // Overwrites 64 bytes in the middle of the deflate stream with 0xFF, so inflating
            // fails or yields bytes that do not match.
            for (int i = 0; i < 64; ++i)
                bytes[int(asset.dataOffset + asset.compressedSize / 2 + i)] = char(0xFF);
        } else if (damage == "crc") {
            // Central-header offset 16 is the CRC-32. Only the central copy changes; the local
            // header keeps the true value.
            bytes[int(asset.centralOffset + 16)] = char(bytes[int(asset.centralOffset + 16)] ^ 1);
        } else if (damage == "method") {
            // Method sits at offset 10 in the central header and offset 8 in the local one. Both
            // are set to 99 so the two headers agree and only the unknown method stands out.
            put16(bytes, library.centralOffset + 10, 99);
            put16(bytes, library.localOffset + 8, 99);
        }
        if (damage == "manifest") {
            QVERIFY(QDir().mkpath(mDir.filePath("big")));
            // Zeros compress very well with -9, so the archive stays small while its only entry,
            // AndroidManifest.xml, expands to 20971520 bytes.
            QVERIFY(VaruFixtures::writeFile(
                mDir.filePath("big/AndroidManifest.xml"), QByteArray(20 << 20, '\0')));
            int code = -1;
            VaruFixtures::run("sh",
                {"-c", "cd \"$0\" && zip -q -9 \"$1\" AndroidManifest.xml", mDir.filePath("big"),
                    input},
                &code);
            QCOMPARE(code, 0);
        } else {
            QVERIFY(VaruFixtures::writeFile(input, bytes));
        }
        // Has the unzip tool confirm that the archive really has overlapping entries, so the
        // expected cause is not just varu's own opinion.
        if (damage == "overlap") { // as unzip sees it
            int code = -1;
            const QString said = VaruFixtures::run("unzip", {"-tqq", input}, &code);
            QVERIFY2(code != 0 && said.contains("overlapped components"), qPrintable(said));
        }
        const Run run = VaruFixtures::runVaru(arguments(command, input));
        QCOMPARE(run.exitCode, 1);
        // $INPUT stands for the damaged file's full path, which varu prints in its message.
        QVERIFY2(run.err.contains(cause.replace("$INPUT", input)), qPrintable(run.err));
        // Even signing and packing, which would normally write output, must leave the output
        // folder empty.
        QCOMPARE(entriesOf(out()), QStringList());
    }

    // Names keystore create cannot write are refused before any password is asked (none is
    // given here, and no terminal could give one), and no file appears.
    void keystoreNames_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("dname");
        QTest::addColumn<QString>("message");
        QTest::newRow("a newline in the alias")
            << "rel\nease"
            << "CN=Ann"
            << "the alias holds U+000A, a character that cannot be shown or kept";
        QTest::newRow("U+200B in the alias")
            << QString::fromUtf8("rel\u200Bease") << "CN=Ann"
            << "the alias holds U+200B, a character that cannot be shown or kept";
        QTest::newRow("U+202E in the CN")
            << "release" << QString::fromUtf8("CN=Ann\u202Egpj.exe")
            << "the certificate's CN holds U+202E, a character that cannot be shown or kept";
        QTest::newRow("a CN of 65 characters")
            << "release"
            << "CN=" + QString(65, 'a')
            << "the certificate's CN is 65 characters long; a certificate holds at most 64";
        // QChar(0x6df1) lies above U+07FF, so the 129 characters take 387 bytes in UTF-8. The
        // message reports 129, a count of characters.
        QTest::newRow("an L of 129 characters")
            << "release"
            << "CN=Ann, L=" + QString(129, QChar(0x6df1))
            << "the certificate's L is 129 characters long; a certificate holds at most 128";
    }
    void keystoreNames()
    {
        QFETCH(QString, alias);
        QFETCH(QString, dname);
        QFETCH(QString, message);
        // This folder is not the output folder, so init never clears it. A file left by any row
        // would make that row and every later one fail the emptiness check.
        const QString folder = mDir.filePath("names");
        QVERIFY(QDir().mkpath(folder));
        // No --ks-pass is given, so the run must end before any password is needed.
        const Run run = VaruFixtures::runVaru(
            {"keystore", "create", "--out", folder + "/k.p12", "--alias", alias, "--dname", dname});
        QCOMPARE(run.exitCode, 2);
        // startsWith requires the cause to be the very first thing written to standard error.
        QVERIFY2(run.err.startsWith("varu: " + message), qPrintable(run.err));
        QCOMPARE(entriesOf(folder), QStringList());
    }

    // Aliases are matched as keytool matches them: any Unicode, letters in any case.
    void aliases_data()
    {
        QTest::addColumn<QString>("maker"); // varu or keytool
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("given"); // to varu sign
        QTest::newRow("PKCS12 by varu, 密钥")
            << "varu"
            << "pkcs12" << QString::fromUtf8("密钥") << QString::fromUtf8("密钥");
        QTest::newRow("PKCS12 by varu, an emoji and letters")
            << "varu"
            << "pkcs12" << QString::fromUtf8("\U0001F511Key") << QString::fromUtf8("\U0001F511KEY");
        QTest::newRow("JKS by keytool, a final sigma")
            << "keytool"
            << "JKS" << QString::fromUtf8("ΟΔΟΣ") << QString::fromUtf8("ΟΔΟΣ");
        QTest::newRow("JKS by keytool, an emoji and letters")
            << "keytool"
            << "JKS" << QString::fromUtf8("\U0001F511Key") << QString::fromUtf8("\U0001F511kEy");
    }
    void aliases()
    {
        QFETCH(QString, maker);
        QFETCH(QString, type);
        QFETCH(QString, alias);
        QFETCH(QString, given);
        // One file per maker and type, removed first, so each row writes a fresh keystore.
        const QString keystore = mDir.filePath("aliases-" + maker + "." + type);
        QFile::remove(keystore);
        if (maker == "varu") {
            // Only --ks-pass is given, and keytool's rows set the key password equal to the store
            // password. That is why sign below succeeds with --ks-pass alone.
            const Run made
                = VaruFixtures::runVaru({"keystore", "create", "--out", keystore, "--alias", alias,
                    "--type", type, "--dname", "CN=Ann", "--ks-pass", "pass:" + kStorePass});
            QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        } else {
            QString error;
            QVERIFY2(!VaruFixtures::makeKeystore(
                         keystore, kStorePass, {{alias, kStorePass}}, &error, type)
                          .isEmpty(),
                qPrintable(error));
        }
        // given differs from alias only in letter case, as with "\U0001F511KEY" for
        // "\U0001F511Key". Sign succeeds only if varu matches them regardless of case.
        const Run run = VaruFixtures::runVaru(QStringList{"sign", mApk, "--ks", keystore,
            "--ks-key-alias", given, "--ks-pass", "pass:" + kStorePass, "--out", out()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // keytool stores the alias in lower case; apksigner judges the signature.
        const QString judged = VaruFixtures::judgeSigned(mDir.output("app_signed_zipalign.apk"), 19,
            VaruFixtures::keytoolCertificateSha256(keystore, kStorePass, alias.toLower()));
        QVERIFY2(judged.isEmpty(), qPrintable(judged));
    }

    // What a failed or odd run leaves: never a half-written file under an output's name,
    // never a hidden temporary, never a password or a raw control character in its words.
    void leftovers_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("exitCode");
        // "out:" standard output, "json:" the first result's schemes, else standard error.
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("left"); // in the folder written to
        // The same command runs again once the filler is gone (see 515), which shows the refusal
        // came from lack of space.
        QTest::newRow("rotate onto a full disk")
            << "rotate, disk full" << 1 << "err:No space left on device" << QStringList{"filler"};
        QTest::newRow("keystore create onto a full disk")
            << "keystore create, disk full" << 1 << "err:No space left on device"
            << QStringList{"filler"};
        // The stale file is dated two hours back and is hidden. Only k.p12 may remain afterwards,
        // so the old temporary must be gone.
        QTest::newRow("keystore create beside a temporary a killed run left")
            << "stale temporary" << 0 << "out:created $OUT/k.p12: PKCS12, key release"
            << QStringList{"k.p12"};
        QTest::newRow("a dangling <keystore>.lineage")
            << "dangling lineage" << 1
            << "err:k2.jks.lineage links to $DIR/gone.lineage, which does not exist"
            << QStringList();
        QTest::newRow("--ks-pass=pass: with bytes that are not UTF-8")
            << "password not UTF-8" << 2
            << "err:varu: a password given as pass:<text> is not UTF-8 text (it is not shown "
               "here); type it in UTF-8\n"
            << QStringList();
        // The name on disk keeps a real newline. In its printed path, varu shows the newline as
        // the four characters \x0a.
        QTest::newRow("a file name with a newline")
            << "newline" << 0 << "out:$OUT/new\\x0aline_signed_zipalign.apk\n"
            << QStringList{"new\nline_signed_zipalign.apk"};
        QTest::newRow("sign --json from API 30: the schemes its levels read")
            << "json 30" << 0 << "json:v3" << QStringList{"app30_signed_zipalign.apk"};
    }
    void leftovers()
    {
        QFETCH(QString, situation);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(QStringList, left);
        // Owned here so the small disk is released when the slot ends, including when a QVERIFY
        // returns early.
        std::unique_ptr<VaruFixtures::SmallDisk> disk;
        QString folder = out();
        QStringList arguments;
        QByteArray shell; // run through sh instead, for bytes Qt's texts cannot carry
        if (situation.endsWith("disk full")) {
            disk.reset(new VaruFixtures::SmallDisk(64 * 1024));
            QVERIFY2(disk->ready(), qPrintable(disk->why()));
            folder = disk->path();
            // Joined without a separator, so disk->path(), like out() elsewhere, must end in '/'.
            QFile filler(folder + "filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            // Writes 4 KiB blocks until a write or a flush fails, which leaves the 64 KiB disk
            // full.
            while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) { }
            filler.close();
        }
        if (situation == "rotate, disk full") {
            const QString next = mDir.filePath("next.jks");
            // Made once and kept in the test folder, which survives init, so later runs reuse it.
            if (!QFileInfo::exists(next))
                QVERIFY(
                    !VaruFixtures::makeKeystore(next, kStorePass, {{"next", kKeyPass}}).isEmpty());
            arguments = QStringList{"rotate", "--out", folder + "release.lineage"}
                + QStringList{"--old-ks", mKeystore, "--old-ks-key-alias", kAlias, "--old-ks-pass",
                    "pass:" + kStorePass, "--old-key-pass", "pass:" + kKeyPass}
                + keyArguments(next, "next");
        } else if (situation == "keystore create, disk full") {
            arguments = QStringList{"keystore", "create", "--out", folder + "k.p12", "--alias",
                "release", "--dname", "CN=Ann", "--ks-pass", "pass:" + kStorePass};
        } else if (situation == "stale temporary") {
            // A hidden, temporary-looking file sits in the output folder, which is what entriesOf
            // must no longer list after the run.
            QFile stale(folder + ".varu-0badf00d.tmp");
            QVERIFY(stale.open(QIODevice::WriteOnly));
            QVERIFY(stale.write("a whole keystore") > 0 && stale.flush());
            QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                QFileDevice::FileModificationTime));
            stale.close();
            arguments = QStringList{"keystore", "create", "--out", folder + "k.p12", "--alias",
                "release", "--dname", "CN=Ann", "--ks-pass", "pass:" + kStorePass};
        } else if (situation == "dangling lineage") {
            const QString keystore = mDir.filePath("k2.jks");
            QFile::remove(keystore);
            QVERIFY(QFile::copy(mKeystore, keystore));
            QFile::remove(keystore + ".lineage");
            // QFile::link makes a symbolic link here, pointing at a file that was never created.
            QVERIFY(QFile::link(mDir.filePath("gone.lineage"), keystore + ".lineage"));
            arguments
                = QStringList{"sign", mApk} + keyArguments(keystore) + QStringList{"--out", folder};
        } else if (situation == "password not UTF-8") {
            // sh hands its remaining arguments to the script as $0..$3: kVaru, mApk, mKeystore and
            // folder. exec makes varu's exit code the shell's own. printf's octal escape inserts a
            // raw byte that a QString argument could not carry.
            shell = "exec \"$0\" sign \"$1\" --ks \"$2\" --ks-key-alias release "
                    "--ks-pass=pass:\"$(printf 'caf\\351s3cret')\" --out \"$3\"";
        } else if (situation == "newline") {
            const QString input = mDir.filePath("new\nline.apk");
            QFile::remove(input);
            QVERIFY(QFile::copy(mApk, input));
            arguments = QStringList{"sign", input} + keyArguments() + QStringList{"--out", folder};
        } else if (situation == "json 30") {
            // app30.apk is still in the test folder from initTestCase, which only moved the signed
            // copy.
            const QString input = mDir.filePath("app30.apk");
            arguments = QStringList{"sign", input, "--json"} + keyArguments()
                + QStringList{"--out", folder};
        }
        Run run;
        if (shell.isEmpty()) {
            run = VaruFixtures::runVaru(arguments);
        } else {
            QProcess process;
            process.start("sh", {"-c", QString::fromUtf8(shell), kVaru, mApk, mKeystore, folder});
            QVERIFY(process.waitForFinished(60000));
            // A crash counts as -1, which can never equal an expected exit code.
            run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
            run.out = QString::fromUtf8(process.readAllStandardOutput());
            run.err = QString::fromUtf8(process.readAllStandardError());
            // Neither half of the password may be echoed, including the part before the bad byte.
            QVERIFY2(!run.err.contains("s3cret") && !run.err.contains("caf"), qPrintable(run.err));
        }
        QCOMPARE(run.exitCode, exitCode);
        // Strips the prefix up to the first colon. "$OUT/" becomes folder, which already ends in a
        // separator. For example, "err:k2.jks.lineage links to $DIR/gone.lineage, ..." becomes
        // "k2.jks.lineage links to <test folder>/gone.lineage, ...".
        const QString expected
            = said.mid(said.indexOf(':') + 1).replace("$DIR", mDir.path()).replace("$OUT/", folder);
        if (said.startsWith("json:")) {
            // Reads results[0].schemes from the JSON varu printed. It must be exactly ["v3"].
            const QJsonArray schemes = QJsonDocument::fromJson(run.out.toUtf8())
                                           .object()["results"]
                                           .toArray()
                                           .first()
                                           .toObject()["schemes"]
                                           .toArray();
            QCOMPARE(schemes.toVariantList(), QVariantList{expected});
        } else {
            const QString stream = said.startsWith("out:") ? run.out : run.err;
            QVERIFY2(stream.contains(expected), qPrintable(stream));
        }
        // Checked after every run, successful or failed, hidden files included.
        QCOMPARE(entriesOf(folder), left);
        if (situation.endsWith("disk full")) { // room again: the same command now succeeds
            QVERIFY(QFile::remove(folder + "filler"));
            const Run again = VaruFixtures::runVaru(arguments);
            QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        }
        // Confirms independently that apksigner finds only v3 on the signed APK: v1 and v2 are
        // reported false, and v3 true.
        if (situation == "json 30") { // apksigner: v3 alone verifies on the APK's levels
            int code = -1;
            const QString judged
                = VaruFixtures::run("apksigner", {"verify", "-v", folder + left.first()}, &code);
            QCOMPARE(code, 0);
            for (const char *line : {"Verified using v1 scheme (JAR signing): false",
                     "Verified using v2 scheme (APK Signature Scheme v2): false",
                     "Verified using v3 scheme (APK Signature Scheme v3): true"})
                QVERIFY2(judged.contains(line), qPrintable(judged));
        }
    }

    // An APK cut short while inspect reads it: the change is said, never a signal.
    void inspectTruncatedWhileRead()
    {
        const QString input = mDir.filePath("cut.apk");
        // Static so the 64 MiB signed APK is built once per process. Renaming it out of the output
        // folder protects it from init's clearing.
        static QString big;
        if (big.isEmpty()) {
            VaruFixtures::ApkSpec shape;
            // A large file keeps inspect busy long enough for the file to be truncated while it is
            // still mapped.
            shape.assetSize = 64LL * 1024 * 1024;
            shape.storeAsset = true;
            shape.randomAsset = true;
            const QString unsignedBig
                = VaruFixtures::makeApk(mDir.path(), QStringLiteral("big.apk"), shape);
            QVERIFY(!unsignedBig.isEmpty());
            const Run signedRun = VaruFixtures::runVaru(arguments("sign", unsignedBig));
            QVERIFY2(signedRun.exitCode == 0, qPrintable(signedRun.err));
            big = mDir.output("big_signed_zipalign.apk");
            QVERIFY(QFile::rename(big, mDir.filePath("big-signed.apk")));
            big = mDir.filePath("big-signed.apk");
        }
        QFile::remove(input);
        // The cached APK is copied, so the truncation damages only this copy.
        QVERIFY(QFile::copy(big, input));
        QProcess process;
        process.start(kVaru, {"inspect", input});
        QVERIFY(process.waitForStarted());
        // Once the file is mapped, it loses all but its first page.
        while (process.state() == QProcess::Running && !maps(process.processId(), input)) { }
        // On Linux, touching a mapped page past the new end raises SIGBUS. NormalExit with code 1
        // shows varu reported the change instead of dying from that signal.
        QVERIFY(QFile::resize(input, 4096));
        QVERIFY(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains("varu: " + input + ": the file changed while it was read\n"),
            qPrintable(err));
    }
};

// Builds main around a QCoreApplication. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliRefusals)
#include "tst_clirefusals.moc"
