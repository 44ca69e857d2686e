#pragma once

#include "service/poststeps.h"
#include "tasks/apkinfo.h"
#include "tasks/taskfailure.h"

#include <QString>
#include <QStringList>

#include <functional>

// The hardening page's pipeline without the window: each APK is read, uploaded, hardened
// by the service, downloaded to the output folder and then signed or packed as asked. The
// session and the steps after the download are handed in and kept in memory: the keystore
// passwords never reach a file. The run's task records sit in a temporary file of its own,
// so the desktop client's task list and stored settings are never touched. SIGINT and
// SIGTERM stop the run: unfinished downloads and the temporary file are taken away.
class VaruHardenRun
{
public:
    struct Options {
        QString uin;
        QString skey;
        VaruPostSteps steps; // steps.outputDir: where everything goes
        // How long a service that stops answering the status polls is waited for.
        unsigned int retryForSeconds = 300;
    };
    // What became of one APK: its files, or the step that failed and the client's words.
    struct Outcome {
        QString input;
        bool ok = false;
        QStringList outputs;
        VaruApkInfo::FileState fileState = VaruApkInfo::FileState::None;
        QString step;
        // code 0 when the run did not get to a step's failure; its reason still says why
        VaruTaskFailure failure;
        QString stateText;
    };

    // Runs every APK to its end; messages about progress go to report. *stoppedBy receives
    // the signal that stopped the run, or 0.
    static QList<Outcome> run(const QStringList &apks, const Options &options,
        const std::function<void(const QString &)> &report, int *stoppedBy);

private:
    static QString failedStep(VaruApkInfo::FileState fileState);
    // The step a task in this file state takes next, for the progress lines; "" for none.
    static QString nextStep(VaruApkInfo::FileState fileState, const VaruPostSteps &steps);
    // Removes "<name>_varu*.apk.part" of these inputs that a killed run left in folder.
    static void removeLeftoverParts(const QStringList &apks, const QString &folder);
};
