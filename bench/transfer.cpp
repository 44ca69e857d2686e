// Uploads and downloads a ~300 MiB APK through the service simulator (a separate
// process) and prints the client's time, throughput and peak memory growth, beside curl's
// over the same connection. With --tls the simulator serves HTTPS with a certificate of a
// CA made for the run, which the client and curl are given.
//   bench_transfer [SIMULATOR_PROGRAM] [--tls]
#include "core/usermodel.h"
#include "service/apkdownloader.h"
#include "service/apkuploader.h"
#include "service/serviceurl.h"
#include "service/tlstrust.h"
#include "tasks/apkinfo.h"
#include "tasks/apkparser.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/records.h"
#include "tests/fixtures/tlsfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Peak resident memory of this process so far, in KiB.
long peakRssKiB()
{
    // Reads Linux's per-process status file. VmHWM is the high-water mark of resident memory, so
    // it only grows, and the difference between two calls is growth of the peak rather than
    // current use. Returns -1 when the file cannot be opened or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line looks like "VmHWM:   123456 kB". mid(6) drops the label, trimming leaves "123456 kB",
    // and the first space-separated field is the number.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Runs a step to its end; returns its final status.
VaruRequest::RequestStatus run(VaruRequest &request)
{
    // A local event loop drives the asynchronous request from synchronous code. The connection is
    // made before any status is set, so no change after start() is missed.
    QEventLoop loop;
    QObject::connect(&request, &VaruRequest::sigRequestStatusChanged, &loop,
        [&](int, VaruRequest::RequestStatus status, VaruRequest::RequestStatus) {
            // Any status other than Running ends the wait, whether the request finished or failed.
            if (status != VaruRequest::RequestStatus::Running)
                loop.quit();
        });
    request.setStatus(VaruRequest::RequestStatus::Pending);
    // When start() refuses, no loop is entered, and the status at that moment is returned as it
    // stands.
    if (!request.start())
        return request.status();
    // Running is set only after start() succeeded. The loop then runs until the request moves to
    // another status.
    request.setStatus(VaruRequest::RequestStatus::Running);
    loop.exec();
    return request.status();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name. "--tls" may stand anywhere and is removed, so the first
    // remaining argument, if any, is the simulator's path. Otherwise the simulator is looked up in
    // ../bin beside this executable.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool tls = arguments.removeAll(QStringLiteral("--tls")) > 0;
    const QString simulator = !arguments.isEmpty()
        ? arguments.first()
        : QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/varusim");
    // Every file of the run (CA, APK, simulator data, outputs, curl's copy) lives under this
    // temporary folder, which is removed when main returns.
    QTemporaryDir home;
    VaruFixtures::isolateUserFolders(home);
    QStringList simTls;
    QStringList curlTls;
    if (tls) {
        // Only the paths of the authority's files are kept past this block, in simTls and curlTls.
        VaruFixtures::TlsFixture authority(home.path());
        QString why;
        // The client trusts ca.pem through useCaFile. Only useCaFile fills why, so a makeAll
        // failure prints the message with nothing after the colon.
        if (!authority.makeAll() || !VaruTlsTrust::useCaFile(authority.file("ca.pem"), &why)) {
            fprintf(stderr, "cannot make the test CA: %s\n", qPrintable(why));
            return 1;
        }
        simTls = QStringList{QStringLiteral("--tls-cert"), authority.file("good.pem"),
            QStringLiteral("--tls-key"), authority.file("good.key")};
        // curl is given the same CA, so both clients verify the simulator's one certificate.
        curlTls = QStringList{QStringLiteral("--cacert"), authority.file("ca.pem")};
    }

    const qint64 assetSize = 290LL * 1024 * 1024;
    VaruFixtures::ApkSpec shape;
    // The spec's size is of the asset alone, 290 MiB = 304,087,040 bytes. The printed figures use
    // the size of the APK as actually made, read back from the file below.
    shape.assetSize = assetSize;
    shape.storeAsset = true;
    shape.randomAsset = true;
    QString error;
    const QString apk
        = VaruFixtures::makeApk(home.path(), QStringLiteral("big.apk"), shape, &error);
    if (apk.isEmpty()) {
        fprintf(stderr, "cannot make the APK: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 size = QFileInfo(apk).size();

    QProcess sim;
    // The simulator's stderr goes straight to ours, while its stdout stays readable for the
    // address line read below.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system pick a free port. The address actually used is learned from the
    // simulator's first output line.
    sim.start(simulator,
        QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--no-sign"),
            QStringLiteral("--polls"), QStringLiteral("0"), QStringLiteral("--data-dir"),
            home.filePath(QStringLiteral("sim"))}
            + simTls);
    if (!sim.waitForReadyRead(30000)) {
        fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    const QString url = QString::fromUtf8(sim.readLine()).trimmed().section(QLatin1Char(' '), -1);
    setServiceBaseUrlForTesting(url);
    // The uin and skey given here are the values the curl requests below send in their cookie.
    VaruUserModel::instance()->login(QStringLiteral("1"), QStringLiteral("bench"));
    const QString out = home.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    VaruUserModel::instance()->setOutputDir(out);

    auto record = VaruFixtures::recordForFile(apk, VaruApkInfo::FileState::Waiting);
    // The peak before any transfer is the baseline that both growth figures are measured from.
    const long before = peakRssKiB();
    QElapsedTimer clock;
    clock.start();
    VaruApkUploader uploader;
    uploader.setApkInfo(record);
    const VaruRequest::RequestStatus uploaded = run(uploader);
    // restart() returns the upload's milliseconds and starts the clock anew.
    const qint64 uploadMs = clock.restart();
    const long afterUpload = peakRssKiB();

    // Hardening is the simulator's business; the bench asks for it over HTTP as the client does.
    QProcess curl;
    // Posts the uploaded record's md5 to /data/serve with the client's cookie and waits up to ten
    // minutes. Whatever curl's outcome, the record is then marked Hardened before the download.
    curl.start(QStringLiteral("curl"),
        curlTls
            + QStringList{QStringLiteral("-s"), QStringLiteral("-H"),
                QStringLiteral("cookie: uin=1;skey=bench;from=pctool"), QStringLiteral("-d"),
                QStringLiteral("flag=serveBox&jiagu=1&rovan=0&wexly=0&md5=") + record->md5(),
                url + QStringLiteral("/data/serve")});
    curl.waitForFinished(600000);
    record->setFileState(VaruApkInfo::FileState::Hardened);

    // Restarting here leaves the hardening request out of the download time.
    clock.restart();
    VaruApkDownloader downloader;
    downloader.setApkInfo(record);
    const VaruRequest::RequestStatus downloaded = run(downloader);
    const qint64 downloadMs = clock.elapsed();
    const long after = peakRssKiB();

    // The same transfers by curl, as the reference.
    auto timed = [&curlTls](const QStringList &args) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStringLiteral("curl"), curlTls + args);
        process.waitForFinished(-1);
        return clock.elapsed();
    };
    const QString cookie = QStringLiteral("cookie: uin=1;skey=bench;from=pctool");
    // A multipart upload: name, size and type as form fields, and the APK's contents as the field
    // "app".
    const qint64 curlUpload = timed({QStringLiteral("-s"), QStringLiteral("-H"), cookie,
        QStringLiteral("-F"), QStringLiteral("name=big.apk"), QStringLiteral("-F"),
        QStringLiteral("size=%1").arg(size), QStringLiteral("-F"),
        QStringLiteral("type=application/octet-stream"), QStringLiteral("-F"),
        QStringLiteral("app=@") + apk, url + QStringLiteral("/data/upload")});
    // Fetches /files/<md5>.apk into curl.apk under the temporary folder.
    const qint64 curlDownload = timed(
        {QStringLiteral("-s"), QStringLiteral("-o"), home.filePath(QStringLiteral("curl.apk")),
            url + QStringLiteral("/files/") + record->md5() + QStringLiteral(".apk")});
    // The simulator is stopped before printing; the wait for it ends after 10 s.
    sim.terminate();
    sim.waitForFinished(10000);

    // Throughput is MiB * 1000 / ms, with ms floored at 1 so a zero time cannot divide by zero.
    // For example, 290 MiB in 2900 ms prints 100.0 MiB/s.
    const double mib = double(size) / 1048576.0;
    printf("transfer: %.1f MiB APK over %s\n", mib, tls ? "HTTPS" : "HTTP");
    printf("  upload   status %d  %.2f s  %.1f MiB/s\n", static_cast<int>(uploaded),
        uploadMs / 1000.0, mib * 1000.0 / qMax<qint64>(1, uploadMs));
    printf("  download status %d  %.2f s  %.1f MiB/s\n", static_cast<int>(downloaded),
        downloadMs / 1000.0, mib * 1000.0 / qMax<qint64>(1, downloadMs));
    printf("  curl     upload %.2f s  %.1f MiB/s, download %.2f s  %.1f MiB/s\n",
        curlUpload / 1000.0, mib * 1000.0 / qMax<qint64>(1, curlUpload), curlDownload / 1000.0,
        mib * 1000.0 / qMax<qint64>(1, curlDownload));
    // Each ratio is curl's time over the client's. 1.00 means equal speed, and 0.50 means the
    // client took twice as long.
    printf("  throughput against curl: upload %.2f, download %.2f (target at least 0.5)\n",
        double(curlUpload) / qMax<qint64>(1, uploadMs),
        double(curlDownload) / qMax<qint64>(1, downloadMs));
    // Peaks are in KiB, so dividing by 1024 gives MiB. "all" spans both transfers from the same
    // baseline.
    printf("  client peak memory growth: upload %.1f MiB, all %.1f MiB (limit 64 MiB)\n",
        (afterUpload - before) / 1024.0, (after - before) / 1024.0);
    // Only the client's two statuses decide the exit code; curl's times and the memory figures are
    // printed but never fail the run.
    return uploaded == VaruRequest::RequestStatus::Finished
            && downloaded == VaruRequest::RequestStatus::Finished
        ? 0
        : 1;
}
