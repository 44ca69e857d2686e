#pragma once

#include <QJsonArray>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class VaruApkInfo;

// The hardening page's pipeline without the window: each APK is read, uploaded, hardened
// by the service, downloaded to the output folder and then signed or packed as asked. The
// session comes from the caller; the run keeps its task records in a folder of its own,
// so the desktop client's task list and stored settings are never touched.
class VaruHardenRun
{
public:
    struct Options {
        QString uin;
        QString skey;
        QString outputDir;
        bool sign = false;
        bool pack = false;
        QString keystore;
        QString storePassword;
        QString alias;
        QString keyPassword;
        QString androidName;
        QString channels; // the client's "a;b;c;" form
    };
    // What became of one APK: its files, or the step that failed and the client's words.
    struct Outcome {
        QString input;
        bool ok = false;
        QStringList outputs;
        int fileState = 0;
        QString step;
        QString stateText;
    };

    // Runs every APK to its end; messages about progress go to report.
    static QList<Outcome> run(const QStringList &apks, const Options &options,
        const std::function<void(const QString &)> &report);

private:
    static QString failedStep(int fileState);
};
