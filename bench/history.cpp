// A long task history as the window meets it: the hardening page (its controller, queue and
// table) over an account whose settings file holds n task records, against the service
// simulator on a free loopback port, offscreen. Prints one table row:
//   records | settings file | sign-in | idle CPU over 10 s | adding one task: time / longest
//   GUI stall | three tasks run: time / longest GUI stall | sign-out | resident memory
//
//   bench_history --generate <n> <file> <output folder>   writes a settings file of n records
//   bench_history <settings file>                         measures the account of that file
#include "core/usermodel.h"
#include "service/apkscanner.h"
#include "service/serviceurl.h"
#include "sim/simulator.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/fixtures.h"
#include "ui/hardencontroller.h"
#include "ui/hardenview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// The settings file as clients have written it so far: one indented JSON object with the
// settings and the "records" array flattened into records/size, records/<i>/md5 and
// records/<i>/content (1-based, the content a compact JSON text). Records of every state: most
// finished, some failed with their reason, some with a notice, none under way.
QByteArray generate(int count, const QString &outputDir)
{
    QVariantMap map;
    map.insert(QStringLiteral("common/OutputDir"), outputDir);
    map.insert(QStringLiteral("sign/KeyStorePath"), QStringLiteral("/keys/release.jks"));
    map.insert(QStringLiteral("sign/KeyStorePassword"), QStringLiteral("storepass1"));
    map.insert(QStringLiteral("sign/KeyStoreAilas"), QStringLiteral("release"));
    map.insert(QStringLiteral("sign/KeystoreAliasPassword"), QStringLiteral("keypass1"));
    map.insert(QStringLiteral("sign/AutoSign"), false);
    map.insert(QStringLiteral("pack/AutoPack"), false);
    static const int states[] = {40, 40, 40, 30, 20, 10, 1};
    // 2026-01-01 onwards, one APK every ten minutes.
    const qint64 start = 1767225600000LL;
    QVector<QPair<QString, QString>> records;
    for (int i = 0; i < count; ++i) {
        const QString md5 = QStringLiteral("%1").arg(
            QString::number(quint64(i) * 2654435761ULL % 0xFFFFFFFFFFFFULL, 16).toUpper(), 32,
            QLatin1Char('A'));
        const QString name = QStringLiteral("app%1").arg(i % 97);
        const int state = states[i % 7];
        QJsonObject content{
            {QStringLiteral("edition"), QStringLiteral("2.%1.%2").arg(i % 9).arg(i % 31)},
            {QStringLiteral("fileName"), name + QStringLiteral("-release.apk")},
            {QStringLiteral("filePath"),
                QStringLiteral("/home/studio/builds/%1/%2-release.apk").arg(i).arg(name)},
            {QStringLiteral("fileSize"), 8 * 1024 * 1024 + i * 137}, {QStringLiteral("md5"), md5},
            {QStringLiteral("packageName"), QStringLiteral("com.studio.%1").arg(name)},
            {QStringLiteral("reinforcedFilePath"),
                state >= 30 ? outputDir + name + QStringLiteral("-release_varu.apk") : QString()},
            {QStringLiteral("status"), state},
            {QStringLiteral("time"), double(start + qint64(i) * 600000)}};
        if (i % 13 == 5)
            content.insert(QStringLiteral("failure"),
                QJsonObject{{QStringLiteral("code"), 3},
                    {QStringLiteral("status"), QStringLiteral("文件上传失败")},
                    {QStringLiteral("text"), QStringLiteral("服务器拒绝连接")},
                    {QStringLiteral("english"),
                        QStringLiteral("The server refused the connection")},
                    {QStringLiteral("step"), QStringLiteral("upload")}});
        if (i % 17 == 3)
            content.insert(QStringLiteral("notice"), QStringLiteral("渠道 007 将按整数 7 写入"));
        records.append(
            {md5, QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))});
    }
    std::sort(records.begin(), records.end()); // stored in md5 order
    map.insert(QStringLiteral("records/size"), count);
    for (int i = 0; i < records.size(); ++i) {
        map.insert(QStringLiteral("records/%1/md5").arg(i + 1), records[i].first);
        map.insert(QStringLiteral("records/%1/content").arg(i + 1), records[i].second);
    }
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// "VmRSS" or "VmHWM" of this process, MiB.
double memoryMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble()
                / 1024.0;
    }
    return 0;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest time the GUI thread did not come back to its event loop, seen by a timer that
// wants to run every 2 ms; and the most processor time the thread itself spent between two
// ticks, which the machine's load does not change (the rest of a stall is time the thread
// waited for a core).
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(2);
        connect(&mTimer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        mLongest = 0;
        mLongestOwn = 0;
        mSince.start();
        mCpuSince = threadCpuMs();
        mTimer.start();
    }
    double stop()
    {
        mTimer.stop();
        tick();
        return mLongest;
    }
    double longestOwn() const { return mLongestOwn; }

private:
    void tick()
    {
        const double cpu = threadCpuMs();
        mLongest = qMax(mLongest, mSince.nsecsElapsed() / 1e6);
        mLongestOwn = qMax(mLongestOwn, cpu - mCpuSince);
        mSince.restart();
        mCpuSince = cpu;
    }

    QTimer mTimer;
    QElapsedTimer mSince;
    double mCpuSince = 0;
    double mLongest = 0;
    double mLongestOwn = 0;
};

// With VARU_BENCH_TRACE set: the window thread's longest event deliveries, each with the
// processor time the thread itself spent in it (the rest is time it waited for a core), the
// receiver's class and the event's type, printed to stderr at the end.
class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!mTracing || mDepth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++mDepth;
        const double cpu = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        const QByteArray name = receiver->metaObject()->className();
        const int type = int(event->type());
        const bool result = QApplication::notify(receiver, event);
        --mDepth;
        const double ms = wall.nsecsElapsed() / 1e6;
        if (ms >= 5.0)
            mSlow.append({ms, threadCpuMs() - cpu, name, type});
        return result;
    }
    void setTracing(bool on) { mTracing = on; }
    void report() const
    {
        QVector<Slow> slow = mSlow;
        std::sort(
            slow.begin(), slow.end(), [](const Slow &a, const Slow &b) { return a.ms > b.ms; });
        for (int i = 0; i < slow.size() && i < 15; ++i)
            fprintf(stderr, "  %6.1f ms (own %5.1f ms) %s event %d\n", slow[i].ms, slow[i].cpuMs,
                slow[i].receiver.constData(), slow[i].type);
    }

private:
    struct Slow {
        double ms;
        double cpuMs;
        QByteArray receiver;
        int type;
    };
    bool mTracing = false;
    int mDepth = 0;
    QVector<Slow> mSlow;
};

bool allSettled(const QList<QSharedPointer<VaruApkInfo>> &tasks)
{
    for (const auto &task : tasks) {
        if (task->taskState() != VaruApkInfo::TaskState::Completed
            && task->taskState() != VaruApkInfo::TaskState::Failed)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--generate") == 0) {
        QFile file(QString::fromLocal8Bit(argv[3]));
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!file.open(QIODevice::WriteOnly)
            || file.write(generate(atoi(argv[2]), QString::fromLocal8Bit(argv[4]))) < 0) {
            fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    // "--sign-in" after the file: only the sign-in, for a profiler.
    const bool signInOnly = argc == 3 && qstrcmp(argv[2], "--sign-in") == 0;
    if (argc != 2 && !signInOnly) {
        fprintf(stderr,
            "usage: bench_history --generate <n> <file> <output folder>\n"
            "       bench_history <settings file> [--sign-in]\n");
        return 2;
    }
    TracingApplication app(argc, argv);
    const bool trace = qEnvironmentVariableIsSet("VARU_BENCH_TRACE");
    QTemporaryDir home;
    VaruFixtures::isolateUserFolders(home);
    const QString uin = QStringLiteral("bench");
    const QString store = QDir(home.path()).filePath(QStringLiteral("config/Varu/bench.db"));
    QDir().mkpath(QFileInfo(store).absolutePath());
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), store)) {
        fprintf(stderr, "cannot copy %s\n", argv[1]);
        return 1;
    }
    const qint64 fileBytes = QFileInfo(store).size();
    const QString out = QDir(home.path()).filePath(QStringLiteral("out/"));
    QDir().mkpath(out);

    VaruSimulator sim(QDir(home.path()).filePath(QStringLiteral("sim")).toStdString());
    if (sim.start() < 0) {
        fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    setServiceBaseUrlForTesting(QString::fromStdString(sim.baseUrl()));
    setPortalBaseUrlForTesting(QString::fromStdString(sim.baseUrl()));
    sim.setSignOutput(false);
    // Status polls every half second: a hardening takes a few seconds, as it does with
    // the service, and the tasks save their progress as often as they can.
    VaruApkScanner::instance()->setTickMillisecondsForTesting(500);
    QStringList apks;
    QStringList md5s;
    for (int i = 0; i < 4; ++i) {
        VaruFixtures::ApkSpec shape;
        shape.packageName = QStringLiteral("com.bench.app%1").arg(i);
        apks << VaruFixtures::makeApk(home.path(), QStringLiteral("new%1.apk").arg(i), shape);
        if (apks.last().isEmpty()) {
            fprintf(stderr, "aapt could not build an APK\n");
            return 1;
        }
        md5s << VaruFixtures::md5sum(apks.last());
    }

    VaruUserModel *user = VaruUserModel::instance();
    VaruHardenView page;
    page.resize(1000, 620);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) {
        fprintf(stderr, "the page was not shown\n");
        return 1;
    }
    VaruHardenController *controller = page.controller();
    StallMeter meter;

    // Sign-in: the store read, the table filled and the page drawn with its first rows.
    QElapsedTimer clock;
    clock.start();
    user->login(uin, QStringLiteral("@session"));
    user->setOutputDir(out);
    QCoreApplication::processEvents();
    const double signIn = clock.nsecsElapsed() / 1e6;
    const int rows = user->apkRecords()->rowCount();
    const double rss = memoryMiB("VmRSS:");
    if (signInOnly) {
        printf("sign-in with %d records: %.0f ms, %.0f MB\n", rows, signIn, rss);
        return 0;
    }

    // Idle: nothing runs for ten seconds.
    QTest::qWait(1000);
    const double cpuBefore = cpuSeconds();
    QTest::qWait(10000);
    const double idle = cpuSeconds() - cpuBefore;

    // Adding one task: the APK read, stored and queued, until the add is answered; the
    // stall is the longest one until a second after that, when its first state is saved.
    QSignalSpy added(controller, &VaruHardenController::sigAddApkFinish);
    meter.start();
    clock.restart();
    page.onAddApks({apks[0]});
    if (!added.wait(60000)) {
        fprintf(stderr, "adding a task did not finish\n");
        return 1;
    }
    const double addTime = clock.nsecsElapsed() / 1e6;
    QTest::qWait(1500);
    const double addStall = meter.stop();
    const double addOwn = meter.longestOwn();
    const QSharedPointer<VaruApkInfo> first
        = user->apkRecords()->recordAt(user->apkRecords()->rowOfMd5(md5s[0]));
    if (!first || !QTest::qWaitFor([&] { return allSettled({first}); }, 120000)) {
        fprintf(stderr, "the first task did not end\n");
        return 1;
    }

    // Three tasks run from their add to their end. Their rows are looked up once, when the
    // last add is answered: nothing but the client works on the window's thread meanwhile.
    meter.start();
    app.setTracing(trace);
    clock.restart();
    page.onAddApks(apks.mid(1));
    if (!QTest::qWaitFor([&] { return added.count() == 4; }, 120000)) {
        fprintf(stderr, "adding three tasks did not finish\n");
        return 1;
    }
    QList<QSharedPointer<VaruApkInfo>> three;
    for (int i = 1; i < 4; ++i)
        three << user->apkRecords()->recordAt(user->apkRecords()->rowOfMd5(md5s[i]));
    const bool ended = !three.contains(QSharedPointer<VaruApkInfo>())
        && QTest::qWaitFor([&] { return allSettled(three); }, 300000);
    const double threeTime = clock.nsecsElapsed() / 1e6;
    const double threeStall = meter.stop();
    const double threeOwn = meter.longestOwn();
    app.setTracing(false);
    if (trace)
        app.report();
    if (!ended) {
        fprintf(stderr, "three tasks did not end\n");
        return 1;
    }
    int failed = 0;
    for (const auto &task : three)
        failed += task->taskState() == VaruApkInfo::TaskState::Failed ? 1 : 0;

    clock.restart();
    user->logout();
    const double signOut = clock.nsecsElapsed() / 1e6;

    const QString size = fileBytes < 1000000
        ? QStringLiteral("%1 KB").arg(fileBytes / 1e3, 0, 'f', 1)
        : QStringLiteral("%1 MB").arg(fileBytes / 1e6, 0, 'f', 1);
    printf("| %6d | %9s | %7.0f ms | %5.2f s (%4.1f%%) | %5.0f ms / %4.0f ms (own %3.0f) | "
           "%6.0f ms / %4.0f ms (own %3.0f)%s | %5.0f ms | %4.0f MB (peak %4.0f MB) |\n",
        rows, qPrintable(size), signIn, idle, idle * 10.0, addTime, addStall, addOwn, threeTime,
        threeStall, threeOwn, failed ? " (failed)" : "", signOut, rss, memoryMiB("VmHWM:"));
    fflush(stdout);
    return 0;
}
