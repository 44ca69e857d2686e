#include "hardenrun.h"

#include "core/usermodel.h"
#include "service/requestqueue.h"
#include "tasks/apkinfo.h"
#include "tasks/apkrecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

namespace {
bool finished(const QSharedPointer<VaruApkInfo> &task, int lastState)
{
    const int state = task->taskState();
    return state == VaruApkInfo::TaskFailed || state == VaruApkInfo::TaskPaused
        || (state == VaruApkInfo::TaskCompleted && task->fileState() == lastState);
}

QSet<QString> filesIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return QSet<QString>(names.cbegin(), names.cend());
}
} // namespace

QString VaruHardenRun::failedStep(int fileState)
{
    switch (fileState) {
    case VaruApkInfo::FileWaiting:
        return QStringLiteral("the upload failed");
    case VaruApkInfo::FileUploaded:
        return QStringLiteral("the hardening failed");
    case VaruApkInfo::FileReinforced:
        return QStringLiteral("the download failed");
    case VaruApkInfo::FileDownloaded:
        return QStringLiteral("signing or packing failed");
    default:
        return QStringLiteral("the APK cannot be read");
    }
}

QList<VaruHardenRun::Outcome> VaruHardenRun::run(const QStringList &apks, const Options &options,
    const std::function<void(const QString &)> &report)
{
    // The run's own settings and task records: a folder that goes with it.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    VaruUserModel *user = VaruUserModel::instance();
    user->login(options.uin, options.skey);
    user->setOutputDir(options.outputDir);
    user->setAutoSign(options.sign);
    user->setAutoPack(options.pack);
    user->setKeyStorePath(options.keystore);
    user->setKeyStorePassword(options.storePassword);
    user->setKeyStoreAlias(options.alias);
    user->setKeyStoreAliasPassword(options.keyPassword);
    user->setAndroidName(options.androidName);
    user->setPackParams(options.channels);
    const int lastState = options.sign || options.pack ? int(VaruApkInfo::FileCompleted)
                                                       : int(VaruApkInfo::FileDownloaded);

    VaruRequestQueue queue;
    QList<Outcome> outcomes;
    QList<QSharedPointer<VaruApkInfo>> tasks;
    QEventLoop loop;
    QTimer check;
    int waiting = 0;
    const QSet<QString> before = filesIn(options.outputDir);
    QSet<QString> seen;
    for (const QString &apk : apks) {
        Outcome outcome;
        outcome.input = apk;
        const QString path = QFileInfo(apk).absoluteFilePath();
        if (seen.contains(path)) {
            outcome.stateText = QStringLiteral("请勿重复添加应用");
            outcome.step = QStringLiteral("the APK is given twice");
            outcomes << outcome;
            tasks << QSharedPointer<VaruApkInfo>();
            continue;
        }
        seen << path;
        QSharedPointer<VaruApkInfo> task(new VaruApkInfo(path));
        int code = 0;
        QString tip;
        task->errorInfo(code, tip);
        outcome.stateText = tip;
        outcome.step = failedStep(VaruApkInfo::FileNone);
        outcomes << outcome;
        tasks << (code == 0 ? task : QSharedPointer<VaruApkInfo>());
        if (code != 0)
            continue;
        ++waiting;
        QObject::connect(task.data(), &VaruApkInfo::sigApkParseResult, &loop,
            [&, task](const QString &, int error, const QString &errorTip) {
                if (error != 0) {
                    outcomes[tasks.indexOf(task)].stateText = errorTip;
                    tasks[tasks.indexOf(task)].reset();
                    return;
                }
                report(QStringLiteral("%1: hardening").arg(task->filePath()));
                user->apkRecords()->updateRecord(task);
                queue.add(task, true);
            });
    }
    // Every task's end shows in its states; they are looked at between events.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        int open = 0;
        for (const QSharedPointer<VaruApkInfo> &task : qAsConst(tasks)) {
            // A task still being read has no file state yet.
            if (task && (task->fileState() == VaruApkInfo::FileNone || !finished(task, lastState)))
                ++open;
        }
        if (open == 0)
            loop.quit();
    });
    check.start(100);
    if (waiting > 0)
        loop.exec();
    queue.stopAll();

    const QSet<QString> made = filesIn(options.outputDir) - before;
    for (int i = 0; i < tasks.size(); ++i) {
        Outcome &outcome = outcomes[i];
        const QSharedPointer<VaruApkInfo> &task = tasks[i];
        if (!task)
            continue;
        outcome.fileState = task->fileState();
        outcome.ok = task->taskState() == VaruApkInfo::TaskCompleted;
        outcome.step = failedStep(task->fileState());
        outcome.stateText = task->displayStateText(options.sign || options.pack);
        const QString base = QFileInfo(task->filePath()).completeBaseName() + QLatin1Char('_');
        for (const QString &name : made) {
            if (name.startsWith(base))
                outcome.outputs << QDir(options.outputDir).filePath(name);
        }
        outcome.outputs.sort();
    }
    user->logout();
    return outcomes;
}
