// Measures the client's own work against reference tools in the same run and prints one
// table row per figure: "figure | ours | reference | ratio | target".
//   bench_figures [--quick]
#include "core/datacenter.h"
#include "core/usermodel.h"
#include "tasks/apkinfo.h"
#include "tasks/apkparser.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/records.h"
#include "tools/packtool.h"
#include "tools/signtool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIdentityProxyModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// The channel key handed to every packing call, plain or signed; the channel values themselves
// come from channels().
const QString kKey = QStringLiteral("UMENG_CHANNEL");

void row(const char *figure, double ours, double reference, const char *unit, const char *target)
{
    // With no positive reference the ratio prints as 0.00 instead of dividing by zero: the sign-in
    // row passes 0 on purpose. Otherwise ours 1.5 s against 0.5 s prints 3.00.
    const double ratio = reference > 0 ? ours / reference : 0;
    // The widths match the header printed in main: 58 for the figure, 9.3 plus a 4-wide unit for
    // 14 columns, 6 for the ratio, 22 for the target.
    printf("| %-58s | %9.3f %-4s | %9.3f %-4s | %6.2f | %-22s |\n", figure, ours, unit, reference,
        unit, ratio, target);
    // Each row shows as soon as its figure is measured, even when stdout goes to a pipe or file.
    fflush(stdout);
}

// Wall-clock seconds for a bash script to run to its end, bash's own start included; stdout is
// thrown away and stderr forwarded, so a failing tool still shows its errors.
double shell(const QString &script)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    // No time limit: a script that never ends keeps the bench waiting.
    process.waitForFinished(-1);
    return clock.elapsed() / 1000.0;
}

// A ';'-terminated list of count names: 2 gives "ch0;ch1;".
QString channels(int count)
{
    QString params;
    for (int i = 0; i < count; ++i)
        params += QStringLiteral("ch%1;").arg(i);
    return params;
}

void clearFolder(const QString &folder)
{
    // Only plain files directly in the folder are removed; subfolders stay.
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        QFile::remove(QDir(folder).filePath(name));
    // sync makes the kernel write back the removed and earlier output now, so the next measurement
    // does not pay for it.
    QProcess::execute(QStringLiteral("sync"), {});
}

// Runs a packing to its end; seconds.
double pack(VaruPackTool &tool, const QString &apk, const QString &params, const QString &out,
    const QString &keystore)
{
    QElapsedTimer clock;
    clock.start();
    // Whichever of the two completion signals arrives ends the wait, so one loop serves both the
    // plain and the signed call.
    QEventLoop loop;
    QObject::connect(&tool, &VaruPackTool::sigApkPackCallback, &loop, &QEventLoop::quit);
    QObject::connect(&tool, &VaruPackTool::sigApkPackSignCallback, &loop, &QEventLoop::quit);
    // An empty keystore selects plain packing; the passwords and alias are the ones main built the
    // keystore with.
    const int started = keystore.isEmpty()
        ? tool.pack(apk, kKey, params, out)
        : tool.packAndSign(apk, kKey, params, out, keystore, QStringLiteral("storepass1"),
            QStringLiteral("release"), QStringLiteral("keypass1"));
    // The loop only runs when the call reported a start (0); otherwise the time is just the failed
    // call's.
    if (started == 0)
        loop.exec();
    // The time is taken before the result is checked, so a failed run still returns seconds after
    // its warning line.
    const double seconds = clock.elapsed() / 1000.0;
    // A figure of a run that failed would mean nothing.
    if (tool.errorCode() != VaruPackTool::Error::NoError
        || QDir(out).entryList(QDir::Files).isEmpty())
        printf("!! packing failed with %d\n", static_cast<int>(tool.errorCode()));
    return seconds;
}

// Counts what a view asks of the model.
class CountingProxy : public QIdentityProxyModel
{
public:
    // Mutable because data() is const; main zeroes it between refresh ticks.
    mutable int calls = 0;
    QVariant data(const QModelIndex &index, int role) const override
    {
        ++calls;
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // A QApplication, not a core one, because a QTableView is shown at the end.
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    QTemporaryDir home;
    // The record stores written later under home's config/Varu folder depend on this isolation of
    // the user folders.
    VaruFixtures::isolateUserFolders(home);
    const QString out = home.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString keystore = VaruFixtures::makeKeystore(home.filePath(QStringLiteral("k.jks")),
        QStringLiteral("storepass1"), {{QStringLiteral("release"), QStringLiteral("keypass1")}});
    printf("| %-58s | %-14s | %-14s | %-6s | %-22s |\n", "figure", "ours", "reference", "ratio",
        "target");
    // Each dash run is its column's width plus the two spaces around it: 58+2, 14+2, 14+2, 6+2,
    // 22+2.
    printf("|%s|%s|%s|%s|%s|\n", QByteArray(60, '-').constData(), QByteArray(16, '-').constData(),
        QByteArray(16, '-').constData(), QByteArray(8, '-').constData(),
        QByteArray(24, '-').constData());

    // Quick runs write 4 channel APKs per round instead of 20.
    const int channelCount = quick ? 4 : 20;
    // Every figure below is measured twice: once with the 50 MiB asset stored uncompressed, once
    // deflated.
    for (bool stored : {true, false}) {
        VaruFixtures::ApkSpec shape;
        shape.assetSize = 50LL * 1024 * 1024;
        // Random bytes do not compress, so the deflated asset stays about as large as the stored
        // one.
        shape.randomAsset = true;
        shape.storeAsset = stored;
        const QString apk = VaruFixtures::makeApk(home.path(),
            stored ? QStringLiteral("big-stored.apk") : QStringLiteral("big-deflated.apk"), shape);
        const char *kind = stored ? "stored" : "deflated";

        // Each figure starts with the source in the page cache and no earlier output still
        // being written back.
        VaruPackTool tool;
        // A warm-up packing of two channels pulls the source into the page cache; its output is
        // discarded.
        pack(tool, apk, channels(2), out, QString());
        clearFolder(out);

        // Writing a gigabyte is at the mercy of the page cache's write-back: each figure is
        // the best of three rounds, and the rounds of ours and of cp take turns.
        double copy = 1e9;
        double plain = 1e9;
        double oursSigned = 1e9;
        double oneWorker = 1e9;
        // A one-worker tool, packing the same input, gives the baseline for the speed-up row.
        VaruPackTool single;
        single.setWorkerCount(1);
        for (int round = 0; round < 3; ++round) {
            // A copy of the APK per channel: the floor for any tool that writes whole APKs.
            copy = qMin(copy,
                shell(QStringLiteral("for i in $(seq %1); do cp '%2' '%3/cp_$i.apk'; done")
                          .arg(channelCount)
                          .arg(apk, out))
                    / channelCount);
            clearFolder(out);
            plain = qMin(
                plain, pack(tool, apk, channels(channelCount), out, QString()) / channelCount);
            clearFolder(out);
            oursSigned = qMin(
                oursSigned, pack(tool, apk, channels(channelCount), out, keystore) / channelCount);
            clearFolder(out);
            oneWorker = qMin(
                oneWorker, pack(single, apk, channels(channelCount), out, keystore) / channelCount);
            clearFolder(out);
        }
        row(qPrintable(QStringLiteral("plain packing vs cp, s/channel (%1 ch, 50 MB, %2)")
                           .arg(channelCount)
                           .arg(kind)),
            plain, copy, "s", "ratio <= 2");
        row(qPrintable(QStringLiteral("packing and signing vs cp, s/channel (%1)").arg(kind)),
            oursSigned, copy, "s", "ratio <= 3");
        // Here the ratio is many workers over one: 0.5 s against 2 s prints 0.25, a fourfold
        // speed-up.
        row(qPrintable(QStringLiteral("packing and signing, %1 workers vs 1 (%2)")
                           .arg(QThread::idealThreadCount())
                           .arg(kind)),
            oursSigned, oneWorker, "s", "printed: speed-up");

        // The way channel APKs were made before: a copy, the manifest put in with zip, then
        // jarsigner and zipalign, per channel.
        const int referenceCount = quick ? 2 : 5;
        // The manifest is unzipped once into its own folder; the script cds there so zip -g can
        // add AndroidManifest.xml by that relative name into each copy.
        const QString manifestDir = home.filePath(QStringLiteral("m"));
        QDir().mkpath(manifestDir);
        VaruFixtures::run(QStringLiteral("unzip"),
            {QStringLiteral("-o"), QStringLiteral("-q"), apk, QStringLiteral("AndroidManifest.xml"),
                QStringLiteral("-d"), manifestDir});
        // Fewer reference channels than our own (2 or 5), divided by their count so the figure is
        // still seconds per channel.
        const double before
            = shell(QStringLiteral(
                  "cd '%1' && for i in $(seq %2); do cp '%3' '%4/ref_$i.apk' && zip -q -g "
                  "'%4/ref_$i.apk' AndroidManifest.xml && jarsigner -keystore '%5' -storepass "
                  "storepass1 -keypass keypass1 -digestalg SHA1 -sigalg SHA1withRSA -signedjar "
                  "'%4/s_$i.apk' '%4/ref_$i.apk' release && zipalign -f 4 '%4/s_$i.apk' "
                  "'%4/a_$i.apk'; done")
                        .arg(manifestDir)
                        .arg(referenceCount)
                        .arg(apk, out, keystore))
            / referenceCount;
        clearFolder(out);
        row(qPrintable(QStringLiteral("packing and signing vs cp + zip + jarsigner + zipalign (%1)")
                           .arg(kind)),
            oursSigned, before, "s", "printed");

        // The apktool route runs only when apktool is installed at that path, and for one channel,
        // so its time is not divided.
        if (QFileInfo::exists(QStringLiteral("/usr/bin/apktool"))) {
            const double apktool = shell(QStringLiteral(
                "cd '%1' && rm -rf dec && apktool d -q -f -o dec '%2' && sed -i "
                "'s/\"none\"/\"ch0\"/' "
                "dec/AndroidManifest.xml && apktool b -q -o rebuilt.apk dec && jarsigner -keystore "
                "'%3' "
                "-storepass storepass1 -keypass keypass1 -signedjar rs.apk rebuilt.apk release && "
                "zipalign -f 4 rs.apk ra.apk")
                                             .arg(home.path(), apk, keystore));
            row(qPrintable(
                    QStringLiteral("packing and signing vs the apktool route (%1)").arg(kind)),
                oursSigned, apktool, "s", "ratio <= 0.033");
        }

        // Signing one APK in this process against apksigner, and against jarsigner and
        // zipalign (the way it was signed before), on the same input.
        {
            const int rounds = quick ? 1 : 3;
            VaruSignTool signer;
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < rounds; ++i)
                signer.signSync(apk, out + QLatin1Char('/'), keystore, QStringLiteral("storepass1"),
                    QStringLiteral("release"), QStringLiteral("keypass1"));
            // Average seconds per synchronous signing; quick runs sign once.
            const double oursSign = clock.elapsed() / 1000.0 / rounds;
            // apksigner picks the key's alias itself from the keystore, so none is passed here.
            const double apksigner
                = shell(QStringLiteral(
                      "for i in $(seq %1); do apksigner sign --ks '%2' --ks-pass pass:storepass1 "
                      "--key-pass pass:keypass1 --out '%3/as.apk' '%4'; done")
                            .arg(rounds)
                            .arg(keystore, out, apk))
                / rounds;
            const double jarsigner
                = shell(QStringLiteral(
                      "for i in $(seq %1); do jarsigner -keystore '%2' -storepass storepass1 "
                      "-keypass keypass1 -signedjar '%3/js.apk' '%4' release && zipalign -f 4 "
                      "'%3/js.apk' '%3/ja.apk'; done")
                            .arg(rounds)
                            .arg(keystore, out, apk))
                / rounds;
            row(qPrintable(QStringLiteral("signing 50 MB (%1) vs apksigner sign, s").arg(kind)),
                oursSign, apksigner, "s", "ratio <= 0.25");
            row(qPrintable(
                    QStringLiteral("signing 50 MB (%1) vs jarsigner + zipalign, s").arg(kind)),
                oursSign, jarsigner, "s", "printed");
        }
        clearFolder(out);
    }

    // MD5 of a large file through the APK reader's hashing against md5sum.
    {
        // 256 MiB in quick runs, 1 GiB otherwise; size >> 20 labels these 256 and 1024.
        const qint64 size = quick ? 256LL * 1024 * 1024 : 1024LL * 1024 * 1024;
        const QString big = home.filePath(QStringLiteral("hash.bin"));
        // Only the file is wanted from this script; its time is dropped.
        shell(QStringLiteral("head -c %1 /dev/urandom > '%2'").arg(size).arg(big));
        QElapsedTimer clock;
        clock.start();
        const QString md5 = VaruApkParser::fileMd5(big);
        const double ours = clock.elapsed() / 1000.0;
        const double reference = shell(QStringLiteral("md5sum '%1'").arg(big));
        row(qPrintable(QStringLiteral("MD5 of %1 MiB, s").arg(size >> 20)), ours, reference, "s",
            "ratio <= 1.2");
        QFile::remove(big);
        // Only the time of the hash matters; its value is not compared with md5sum's.
        Q_UNUSED(md5);
    }

    // The task table with 10,000 records: adding one more, sign-in time, and what one
    // refresh tick asks. The stores are written directly as the settings file holds them.
    {
        VaruUserModel *user = VaruUserModel::instance();
        // Writes the store in the settings file's flattened form: records/size, then 1-based keys
        // whose md5 is i as 32 zero-padded decimal digits, e.g. record 1 gets 000…000.
        auto writeStore = [&home](const QString &uin, int count) {
            QJsonObject json{{QStringLiteral("records/size"), count}};
            for (int i = 0; i < count; ++i) {
                QString content;
                VaruFixtures::makeRecord(
                    QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')), 1000 + i)
                    ->toJson(content);
                json.insert(QStringLiteral("records/%1/md5").arg(i + 1),
                    QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')));
                json.insert(QStringLiteral("records/%1/content").arg(i + 1), content);
            }
            const QString path = home.filePath(QStringLiteral("config/Varu/%1.db").arg(uin));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QJsonDocument(json).toJson());
        };
        // Only addRecord is timed; sign-in and sign-out stay outside. Thirty-two 'F's never match
        // a stored md5, all of which are decimal digits, so the record is always new.
        auto addOne = [user](const QString &uin) {
            user->login(uin, QStringLiteral("k"));
            QElapsedTimer one;
            one.start();
            user->dataCenter()->addRecord(
                VaruFixtures::makeRecord(QStringLiteral("F").repeated(32), 99999999));
            const double ms = one.nsecsElapsed() / 1e6;
            user->logout();
            return ms;
        };
        // Stores of 9 and 9999 records make the added one the 10th and the 10,000th.
        writeStore(QStringLiteral("10"), 9);
        writeStore(QStringLiteral("10000"), 9999);
        const double tenth = addOne(QStringLiteral("10"));
        const double last = addOne(QStringLiteral("10000"));
        // The ratio is the 10,000th add over the 10th; growth beyond 1 shows the cost rising with
        // n.
        row("adding the 10,000th record vs the 10th, ms", last, tenth, "ms",
            "printed; grows with n");
        QElapsedTimer clock;
        clock.start();
        user->login(QStringLiteral("10000"), QStringLiteral("k"));
        const double load = clock.elapsed() / 1000.0;
        // There is no reference for sign-in, so 0 is passed and the ratio prints 0.00.
        row("sign-in with 10,000 records, s", load, 0, "s", "printed");

        CountingProxy proxy;
        proxy.setSourceModel(user->apkRecords());
        QTableView view;
        view.setModel(&proxy);
        view.resize(1000, 600);
        view.show();
        QCoreApplication::processEvents();
        // The first wait lets the tick after showing pass; calls is then zeroed, so the count
        // covers exactly the next tick's dataChanged and the repaint it triggers.
        QSignalSpy tick(user->apkRecords(), &QAbstractItemModel::dataChanged);
        tick.wait(3000);
        proxy.calls = 0;
        tick.wait(3000);
        QCoreApplication::processEvents();
        // Rows visible between the viewport's top and bottom edge: rowAt giving 0 and 19 means 20
        // rows.
        const int visibleRows = view.rowAt(view.viewport()->height() - 1) - view.rowAt(0) + 1;
        // The status column of every row is announced; the view asks only for what it shows.
        row("data() calls per refresh tick, against the visible rows", proxy.calls, visibleRows, "",
            "asks visible rows only");
    }
    // The exit status is 0 even after a "packing failed" line, so the printed table has to be
    // read.
    return 0;
}
