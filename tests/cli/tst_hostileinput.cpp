/*
 * Drives the varu binary with damaged, hostile and changing input and checks that it names the
 * cause, signs no damaged data, never hangs and never ends by a signal. Damage is made by editing
 * a fixture APK's bytes at the offsets the zip reader reports for its entries. Other cases rewrite
 * an input during a run, feed odd channel files, FIFOs, devices and endless passwords, cap file
 * size through the shell's ulimit, hold the output folder's lock, and crash a run that holds a
 * password. Most runs go through varu(); those needing timing, a shell or their own environment
 * start a QProcess directly. initTestCase builds one APK and keystore that every case uses, and
 * init empties the output folder before each.
 */
#include "apk/zip/zipreader.h"
#include "tests/fixtures/testdir.h"
#include "tests/fixtures/varurun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using VaruFixtures::kAlias;
using VaruFixtures::kKeyPass;
using VaruFixtures::kStorePass;

namespace {

const QString kVaru = QStringLiteral(VARU_BIN_DIR "/varu");

using Run = VaruFixtures::VaruRun;

// Two minutes unless a case gives a shorter bound, as the cases that must fail at once do with 20
// seconds.
Run varu(const QStringList &arguments, const QByteArray &input = QByteArray(), int msecs = 120000)
{
    return VaruFixtures::runVaru(arguments, input, QStringList(), msecs);
}

// An empty array also stands for a file that cannot be opened, so a poll on it simply keeps
// waiting.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// An entry's place in an archive, as its directory gives it.
VaruZipEntry entryOf(const QByteArray &apk, const QByteArray &name)
{
    // When the name is not in the directory, a default-constructed entry comes back.
    VaruZipReader zip;
    zip.open(VaruByteView(apk));
    const VaruZipEntry *entry = zip.find(name);
    return entry ? *entry : VaruZipEntry();
}

// Little-endian, as zip headers store numbers: 0x1234 becomes 0x34 then 0x12. at and at + 1 must
// lie inside bytes.
void putU16(QByteArray &bytes, qint64 at, quint16 value)
{
    bytes[int(at)] = char(value & 0xff);
    bytes[int(at) + 1] = char(value >> 8);
}

} // namespace

// varu given damaged, hostile and changing input: it names the cause, never signs damage,
// never hangs and never dies by a signal.
class TestHostileInput : public QObject
{
    Q_OBJECT

private:
    VaruFixtures::TestDir mDir;
    QString mApk; // a stored native library, a deflated asset
    QString mKeystore;

    // Inputs come right after the command; outputs go to mDir's output folder, where apks() looks
    // for them.
    QStringList signArguments(const QStringList &inputs)
    {
        return QStringList{"sign"} + inputs
            + QStringList{"--ks", mKeystore, "--ks-key-alias", kAlias, "--ks-pass",
                "pass:" + kStorePass, "--key-pass", "pass:" + kKeyPass, "--out", mDir.outputDir()};
    }
    // Callers append either --channels or --channels-file to choose the channels.
    QStringList packArguments(const QString &apk)
    {
        return QStringList{"pack", apk, "--name", "UMENG_CHANNEL", "--ks", mKeystore,
            "--ks-key-alias", kAlias, "--ks-pass", "pass:" + kStorePass, "--key-pass",
            "pass:" + kKeyPass, "--out", mDir.outputDir()};
    }
    // Keeps every name containing ".apk", so any stray file with such a name would also fail the
    // empty checks.
    QStringList apks() const { return mDir.outputFiles(true).filter(QStringLiteral(".apk")); }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(kVaru));
        VaruFixtures::ApkSpec shape;
        shape.nativeLibrary = true;
        // A repeated pattern compresses well, which makes the fixture deflate this entry;
        // damagedApk checks that.
        shape.assetSize = 200000; // a repeated pattern: deflated
        mApk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"), shape);
        mKeystore = mDir.keystore();
        QVERIFY(!mApk.isEmpty() && !mKeystore.isEmpty());
    }
    void init() { mDir.clearOutput(); }

    // A damaged APK is refused with its cause, and nothing is signed.
    void damagedApk_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a flipped byte in a stored entry")
            << "stored"
            << "the entry lib/arm64-v8a/libvaru.so of";
        QTest::newRow("a flipped byte in a deflated entry") << "deflated"
                                                            << "the entry assets/big.bin of";
        QTest::newRow("a wrong CRC-32 in the directory") << "crc"
                                                         << "the entry assets/big.bin of";
        QTest::newRow("an encrypted entry") << "encrypted"
                                            << "encrypted entry assets/big.bin";
        QTest::newRow("zip64") << "zip64"
                               << "a zip64 archive";
        QTest::newRow("a name twice") << "duplicate"
                                      << "duplicate entry name assets/big.bin";
        QTest::newRow("the directory outside the file")
            << "outside"
            << "the central directory lies outside the file";
    }
    void damagedApk()
    {
        QFETCH(QString, damage);
        QFETCH(QString, cause);
        QByteArray bytes = readFile(mApk);
        const VaruZipEntry library = entryOf(bytes, "lib/arm64-v8a/libvaru.so");
        const VaruZipEntry asset = entryOf(bytes, "assets/big.bin");
        // Each damage below relies on the library being stored (method 0) and the asset deflated
        // (method 8).
        QVERIFY(library.method == 0 && asset.method == 8);
        // Offset of the end-of-central-directory record; the last match is taken since the same
        // four bytes can occur earlier in entry data.
        const qint64 end = bytes.lastIndexOf("PK\x05\x06");
        // A flipped bit in the stored library's data leaves every header valid, so only the
        // entry's CRC check can notice it.
        if (damage == "stored")
            bytes[int(library.dataOffset + 10)] = char(bytes[int(library.dataOffset + 10)] ^ 1);
        else if (damage == "deflated")
            bytes[int(asset.dataOffset + asset.compressedSize / 2)]
                = char(bytes[int(asset.dataOffset + asset.compressedSize / 2)] ^ 1);
        else if (damage == "crc")
            bytes[int(asset.centralOffset + 16)] = char(bytes[int(asset.centralOffset + 16)] ^ 1);
        else if (damage == "encrypted")
            putU16(bytes, asset.centralOffset + 8, 1);
        else if (damage == "zip64") {
            // Offsets 8 and 10 of the end record hold the entry counts; 0xffff in both is the
            // zip64 marker.
            putU16(bytes, end + 8, 0xffff);
            putU16(bytes, end + 10, 0xffff);
        } else if (damage == "duplicate") { // the asset's directory record once more
            // The asset's record is inserted just before the end record, so the directory's start
            // offset stays right, while the end record moves by the record's length.
            const QByteArray record = bytes.mid(int(asset.centralOffset), int(asset.centralLength));
            bytes.insert(int(end), record);
            const qint64 moved = end + record.size();
            // Reads the total entry count from the moved end record and raises both counts by one:
            // with 5 entries and a 60-byte record, counts become 6 and the directory size grows by
            // 60.
            const quint16 count
                = quint16(uchar(bytes[int(moved + 10)]) | uchar(bytes[int(moved + 11)]) << 8);
            putU16(bytes, moved + 8, count + 1);
            putU16(bytes, moved + 10, count + 1);
            const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + moved + 12);
            qToLittleEndian<quint32>(size + quint32(record.size()), bytes.data() + moved + 12);
        } else if (damage == "outside")
            bytes[int(end + 16 + 3)] = char(0x7f);
        const QString input = mDir.filePath("damaged.apk");
        QVERIFY(writeFile(input, bytes));
        // Every damage must give exit 1, the named cause, and no APK.
        const Run run = varu(signArguments({input}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(cause), qPrintable(run.err));
        QCOMPARE(apks(), QStringList());
    }

    // An input rewritten in place while varu signs or packs it (shorter, as long, longer):
    // never a signal, never a wrong output; a run that fails says the input changed.
    void changingInput_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("sizeChange"); // -1 shorter, 0 the same, 1 longer
        QTest::addColumn<int>("seed");
        // Twelve rows: two commands, three size changes and two delays.
        for (const char *command : {"sign", "pack"}) {
            for (int change : {-1, 0, 1}) {
                for (int seed : {1, 2}) {
                    QTest::addRow("%s, size %+d, moment %d", command, change, seed)
                        << QString(command) << change << seed;
                }
            }
        }
    }
    void changingInput()
    {
        QFETCH(QString, command);
        QFETCH(int, sizeChange);
        QFETCH(int, seed);
        // Static so the 50 MiB input and the three replacements are made once, in the first row,
        // and reused by the other eleven; mDir keeps their files for the whole test.
        static QString big;
        static QByteArray other[3];
        if (big.isEmpty()) {
            VaruFixtures::ApkSpec shape;
            shape.assetSize = 50LL * 1024 * 1024;
            // A stored random asset keeps the file large and slow enough to read that the rewrite
            // lands while varu is still working.
            shape.storeAsset = true;
            shape.randomAsset = true;
            big = VaruFixtures::makeApk(mDir.path(), QStringLiteral("big.apk"), shape);
            QVERIFY(!big.isEmpty());
            const QByteArray original = readFile(big);
            // Other APKs' bytes: the same length with other content, and shorter or longer.
            for (int change : {-1, 0, 1}) {
                // Replacements differ by 4 MiB: other[0] is shorter, other[1] as long (checked
                // below), other[2] longer; rows index them with sizeChange + 1.
                shape.assetSize = 50LL * 1024 * 1024 + change * 4 * 1024 * 1024;
                const QString made = VaruFixtures::makeApk(
                    mDir.path(), QStringLiteral("other%1.apk").arg(change + 1), shape);
                other[change + 1] = readFile(made);
            }
            QCOMPARE(other[1].size(), original.size());
        }
        const QString input = mDir.filePath(QStringLiteral("changing.apk"));
        // QFile::copy does not overwrite an existing file, so the previous row's input is removed
        // first.
        QVERIFY(QFile::remove(input) || !QFileInfo::exists(input));
        QVERIFY(QFile::copy(big, input));
        // Owner read and write, so the rewrite below can open the copy for writing whatever
        // permissions it carried.
        QFile(input).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QProcess process;
        process.start(kVaru,
            command == "sign" ? signArguments({input})
                              : packArguments(input) + QStringList{"--channels", "a;b;c;d;"});
        QVERIFY(process.waitForStarted());
        // The moment: early, while the source is read, or while outputs are written.
        QThread::msleep(QRandomGenerator(uint(seed)).bounded(20, 160));
        { // as cp does it: the file cut to nothing, then written anew
            QFile file(input);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file closes at the end of this block, before the run is awaited.
            QCOMPARE(file.write(other[sizeChange + 1]), qint64(other[sizeChange + 1].size()));
        }
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // NormalExit rules out death by a signal; any failure must then be one of the three named
        // causes.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0 || process.exitCode() == 1, qPrintable(err));
        if (process.exitCode() == 1) {
            QVERIFY2(err.contains("changed while it was read") || err.contains("not a ZIP")
                    || err.contains("is empty"),
                qPrintable(err));
        }
        // Whatever is under an output name is whole and verifies.
        for (const QString &file : apks()) {
            // A name starting with '.' here would be an unfinished temporary left beside the
            // outputs.
            QVERIFY2(!file.startsWith('.'), qPrintable(file));
            int code = -1;
            // unzip -tqq tests every entry quietly; a zero exit code means the archive is whole,
            // and exactly one verified signer means it is signed.
            const QString said
                = VaruFixtures::run(QStringLiteral("unzip"), {"-tqq", mDir.output(file)}, &code);
            QVERIFY2(code == 0, qPrintable(file + ": " + said));
            QCOMPARE(VaruFixtures::verifiedSigners(mDir.output(file)).size(), 1);
        }
    }

    // Two inputs that would make one output are refused, naming both; nothing is signed.
    void twoInputsOneOutput()
    {
        // Two inputs with the same file name in different folders map to the same output name.
        QDir().mkpath(mDir.filePath("d1"));
        QDir().mkpath(mDir.filePath("d2"));
        QVERIFY(QFile::copy(mApk, mDir.filePath("d1/app.apk")));
        QVERIFY(QFile::copy(mApk, mDir.filePath("d2/app.apk")));
        const Run run
            = varu(signArguments({mDir.filePath("d1/app.apk"), mDir.filePath("d2/app.apk")}));
        // Exit 2, and nothing at all written, since the clash is found before any signing.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("d1/app.apk and ")
                && run.err.contains("d2/app.apk would both be written to"),
            qPrintable(run.err));
        QCOMPARE(apks(), QStringList());
    }

    // Channel files: UTF-8 with or without a byte order mark and UTF-16 with one are read;
    // other bytes, NUL and characters that show other than they are refused, naming the
    // line (and the character).
    void channelFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // An empty list here also means the run must end with exit 2.
        QTest::addColumn<QStringList>("made"); // the channels made; none when refused
        QTest::addColumn<QString>("said");
        const QByteArray xiaomi = QString("小米").toUtf8();
        QTest::newRow("UTF-8") << QByteArray("alpha\n" + xiaomi + "\n")
                               << QStringList{"alpha", "小米"} << "";
        QTest::newRow("UTF-8 with a byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                                    "alpha\r\nbeta\r\n")
                                                      << QStringList{"alpha", "beta"} << "";
        QTest::newRow("UTF-16 LE with a byte order mark") << QByteArray(
            "\xFF\xFE"
            "a\0l\0\n\0\x0F\x5C\x73\x7C\n\0",
            14) << QStringList{"al", "小米"} << "";
        QTest::newRow("UTF-16 BE with a byte order mark")
            << QByteArray("\xFE\xFF\0a\0l\0\n\x5C\x0F\x7C\x73\0\n", 14) << QStringList{"al", "小米"}
            << "";
        // The length is given so the NUL and the bytes after it stay in the array; the same holds
        // for the UTF-16 rows.
        QTest::newRow("a NUL") << QByteArray("alpha\nbeta\0gamma\ndelta\n", 23) << QStringList()
                               << "line 2 of";
        QTest::newRow("GBK bytes")
            << QByteArray("alpha\n\xD0\xA1\xC3\xD7\n") << QStringList() << "line 2 of";
        QTest::newRow("U+202E") << QByteArray("alpha\nx\xE2\x80\xAEkpa.exe\n") << QStringList()
                                << "line 2 of the channel list";
        QTest::newRow("U+200F") << QByteArray("a\xE2\x80\x8F\n") << QStringList()
                                << "the character U+200F";
        QTest::newRow("DEL") << QByteArray("alpha\nbeta\x7f\n") << QStringList()
                             << "the character U+007F";
    }
    void channelFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, made);
        QFETCH(QString, said);
        const QString list = mDir.filePath("channels.txt");
        QVERIFY(writeFile(list, bytes));
        const Run run = varu(packArguments(mApk) + QStringList{"--channels-file", list});
        // Each channel should give app_<channel>_signed_zipalign.apk; the expected list is sorted
        // like the listing.
        QCOMPARE(run.exitCode, made.isEmpty() ? 2 : 0);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QStringList expected;
        for (const QString &channel : made)
            expected << "app_" + channel + "_signed_zipalign.apk";
        expected.sort();
        QCOMPARE(apks(), expected);
    }

    // A FIFO or a device given as any input fails at once, without waiting for a writer or
    // reading without end; so does an endless password on standard input.
    void specialFiles_data()
    {
        QTest::addColumn<QString>("which"); // apk, ks, channels, password
        QTest::addColumn<QString>("file");
        // Eight rows: four places an input can be given, each tried with a FIFO and with
        // /dev/zero.
        for (const char *which : {"apk", "ks", "channels", "password"}) {
            QTest::addRow("%s: a FIFO", which) << QString(which) << "fifo";
            QTest::addRow("%s: /dev/zero", which) << QString(which) << "/dev/zero";
        }
    }
    void specialFiles()
    {
        QFETCH(QString, which);
        QFETCH(QString, file);
        if (file == "fifo") {
            // No writer ever opens this FIFO, so opening it for reading would block and reading
            // /dev/zero would never end; the 20-second bound turns either into a failure.
            file = mDir.filePath("fifo");
            QFile::remove(file);
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }
        QStringList arguments = packArguments(which == "apk" ? file : mApk);
        // Only the channels row uses a channel file; the others give channels inline so the
        // special file is the only odd input.
        arguments << (which == "channels" ? QStringList{"--channels-file", file}
                                          : QStringList{"--channels", "a;"});
        if (which == "ks")
            arguments[arguments.indexOf("--ks") + 1] = file;
        if (which == "password")
            arguments[arguments.indexOf("--ks-pass") + 1] = "file:" + file;
        const Run run = varu(arguments, QByteArray(), 20000);
        // Exit 1 or 2 are both accepted, as long as the cause is "not a regular file" and nothing
        // was written.
        QVERIFY2(run.exitCode == 1 || run.exitCode == 2, qPrintable(run.err));
        QVERIFY2(run.err.contains("not a regular file"), qPrintable(run.err));
        QCOMPARE(apks(), QStringList());
    }
    void endlessPasswordOnStandardInput()
    {
        QStringList arguments = packArguments(mApk) + QStringList{"--channels", "a;"};
        arguments[arguments.indexOf("--ks-pass") + 1] = "stdin";
        // 10 MiB of one character with no newline; varu must stop reading past 4 KiB and refuse
        // within 20 seconds.
        const Run run = varu(arguments, QByteArray(10 * 1024 * 1024, 'p'), 20000);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("longer than 4 KiB"), qPrintable(run.err));
    }

    // An input whose name is not UTF-8 is named, escaped, as what cannot be read.
    void nameNotUtf8()
    {
        QProcess process;
        process.setWorkingDirectory(mDir.path());
        // The shell builds the name with printf so the byte that is not UTF-8 reaches the file
        // system unchanged; $0 and $1 are varu and the keystore, passed after the script.
        process.start("sh",
            {"-c",
                "cp app.apk \"$(printf 'caf\\351.apk')\" && exec \"$0\" sign \"$(printf "
                "'caf\\351.apk')\" --ks \"$1\" --ks-key-alias release --ks-pass pass:"
                    + kStorePass + " --key-pass pass:" + kKeyPass + " --out out",
                kVaru, mKeystore});
        QVERIFY(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 2);
        QVERIFY2(err.contains("the argument \"caf\\xE9.apk\" is not UTF-8"), qPrintable(err));
    }

    // A disk that fills up stops packing; --json lists every channel APK written whole and
    // the failure, and the run ends 1.
    void fullDiskListsWhatWasWritten()
    {
        // A first run with one short channel measures the size of a normal channel APK, which
        // becomes the file size limit below.
        QCOMPARE(varu(packArguments(mApk) + QStringList{"--channels", "c00;"}).exitCode, 0);
        const qint64 size = QFileInfo(mDir.output("app_c00_signed_zipalign.apk")).size();
        mDir.clearOutput();
        // 600 random letters, from a fixed seed, make a channel whose APK exceeds that limit.
        QString large; // a channel that makes its APK larger than the others
        QRandomGenerator random(7);
        for (int i = 0; i < 600; ++i)
            large += QChar('a' + random.bounded(26));
        QStringList channels;
        for (int i = 0; i < 9; ++i)
            channels << QStringLiteral("c%1").arg(i, 2, 10, QChar('0'));
        channels << large;
        QStringList quoted;
        // Every argument is single-quoted for the shell; none of them contains a quote.
        for (const QString &argument : packArguments(mApk)
                + QStringList{"--channels", channels.join(';') + ';', "--jobs", "1", "--json"})
            quoted << "'" + argument + "'";
        // The shell's ulimit -f counts 512-byte blocks, so the size is rounded up: 1000 bytes
        // gives 2 blocks, a 1024-byte limit. Ignoring SIGXFSZ makes an oversized write fail with
        // "File too large" instead of killing varu.
        QProcess process; // files may not pass the size of the small channels' APKs
        process.start("sh",
            {"-c",
                QStringLiteral("trap '' XFSZ; ulimit -f %1; exec '%2' %3")
                    .arg((size + 511) / 512)
                    .arg(kVaru, quoted.join(' '))});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 1);
        const QJsonArray results = QJsonDocument::fromJson(process.readAllStandardOutput())
                                       .object()
                                       .value("results")
                                       .toArray();
        QStringList written;
        QString error;
        // A result with "output" is an APK written whole; one without it carries the error.
        for (const QJsonValue &result : results) {
            if (result.toObject().contains("output"))
                written << QFileInfo(result.toObject().value("output").toString()).fileName();
            else
                error = result.toObject().value("error").toString();
        }
        written.sort();
        QStringList expected;
        for (int i = 0; i < 9; ++i)
            expected << QStringLiteral("app_c%1_signed_zipalign.apk").arg(i, 2, 10, QChar('0'));
        // All nine short channels must be listed and on disk, with only the long channel failing.
        QCOMPARE(written, expected);
        QCOMPARE(apks(), expected);
        QVERIFY2(error.contains("File too large"), qPrintable(error));
    }

    // Runs into one folder take turns: one waits while another holds the folder (or, told
    // not to wait, fails at once), two at once both make every output whole; a temporary a
    // killed run left behind is removed by the next run.
    void runsTakeTurns()
    {
        const QString out = mDir.outputDir();
        // A temporary named like one a killed run leaves beside the output folder; the run that
        // gets the folder must remove it.
        QFile leftover(out + ".varu-0badf00d.tmp");
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write(QByteArray(100000, 'x'));
        leftover.close();
        const QStringList arguments = packArguments(mApk) + QStringList{"--channels", "a;b;c;"};
        { // another process holds the folder
            // The lock is taken with flock on the ".varu.lock" file beside the output folder, the
            // way another run would hold it.
            const int held = ::open(QFile::encodeName(out + ".varu.lock").constData(),
                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(held >= 0);
            QCOMPARE(::flock(held, LOCK_EX), 0);
            // Told not to wait, a run must fail at once with exit 1 while the lock is held.
            const Run refused = varu(arguments + QStringList{"--no-wait"}, QByteArray(), 20000);
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains("another run is writing into"), qPrintable(refused.err));
            QProcess waiting;
            waiting.start(kVaru, arguments);
            QVERIFY(waiting.waitForStarted());
            QString said;
            // Each read returns only new bytes, so said collects them until the waiting message
            // appears.
            QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromUtf8(waiting.readAllStandardError()))
                                         .contains("waiting for another run writing into"),
                20000);
            // While the lock is held, the waiting run must have written nothing.
            QCOMPARE(apks(), QStringList());
            ::close(held); // lets it go
            QVERIFY(waiting.waitForFinished(60000));
            QCOMPARE(waiting.exitCode(), 0);
        }
        // The waiting run, once it held the folder, removed the leftover temporary.
        QVERIFY(!leftover.exists());
        mDir.clearOutput();
        // Two runs at once, the same outputs: each whole and signed.
        QStringList channels;
        for (int i = 0; i < 12; ++i)
            channels << QStringLiteral("c%1").arg(i);
        const QStringList both
            = packArguments(mApk) + QStringList{"--channels", channels.join(';') + ';'};
        QProcess first;
        QProcess second;
        first.start(kVaru, both);
        second.start(kVaru, both);
        // Twelve channels written by two runs into one folder at once: both must end 0 and every
        // file must test whole.
        QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(apks().size(), 12);
        for (const QString &file : apks()) {
            int code = -1;
            VaruFixtures::run(QStringLiteral("unzip"), {"-tqq", mDir.output(file)}, &code);
            QCOMPARE(code, 0);
        }
        // A signature check on the first APK; every file was already tested whole above.
        QCOMPARE(VaruFixtures::verifiedSigners(mDir.output(apks().first())).size(), 1);
    }

    // A varu that crashes while it holds a password (the first typed, the second awaited)
    // leaves no core file, even where core files are allowed, and writes a crash report that
    // does not hold the password.
    void crashHoldingAPassword()
    {
        const QString home = mDir.filePath("home");
        const QString work = mDir.filePath("work");
        QDir().mkpath(home);
        QDir().mkpath(work);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME and XDG_DATA_HOME point into the test folder, where the crash report is expected
        // under data/varu.
        environment.insert("HOME", home);
        environment.insert("XDG_DATA_HOME", home + "/data");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work);
        QStringList arguments = packArguments(mApk) + QStringList{"--channels", "a;"};
        arguments[arguments.indexOf("--ks-pass") + 1] = "stdin";
        arguments[arguments.indexOf("--key-pass") + 1] = "stdin";
        QStringList quoted;
        for (const QString &argument : arguments)
            quoted << "'" + argument + "'";
        // ulimit -c unlimited allows core files, so their absence shows varu prevents them itself;
        // exec makes the process id that of varu, not of the shell.
        process.start(
            "sh", {"-c", "ulimit -c unlimited; exec '" + kVaru + "' " + quoted.join(' ')});
        QVERIFY(process.waitForStarted());
        const QByteArray password = "Secret-Crash-Pass-4711";
        // Only the first password is sent; varu must then wait for the second.
        process.write(password + "\n");
        // varu has read the first line when it waits on the pipe for the second.
        const QString status = QStringLiteral("/proc/%1/wchan").arg(process.processId());
        // Linux reports in /proc/<pid>/wchan where a process sleeps; "pipe_read" means varu is
        // blocked reading the pipe, so the first password is already in memory.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(status).endsWith("pipe_read"), 20000);
        QCOMPARE(::kill(pid_t(process.processId()), SIGSEGV), 0);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        // A core file would appear in the working directory, so none may be there.
        const QStringList cores = QDir(work).entryList({"core*"}, QDir::Files);
        QVERIFY2(cores.isEmpty(), qPrintable(cores.join(' ')));
        const QStringList reports = QDir(home + "/data/varu").entryList({"*.dmp"}, QDir::Files);
        // Exactly one report must exist; it must name the signal and must not contain the typed
        // password.
        QCOMPARE(reports.size(), 1);
        const QByteArray report = readFile(home + "/data/varu/" + reports.first());
        QVERIFY(report.contains("SIGSEGV"));
        QVERIFY(!report.contains(password));
    }
};

// A QCoreApplication without GUI runs the test slots in order.
QTEST_GUILESS_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
