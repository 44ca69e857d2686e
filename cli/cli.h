#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <QStringList>
#include <functional>

#include "apk/channels/channelcarrier.h"
#include "tools/signingconfig.h"
#include "tools/signtool.h"

class QCommandLineParser;
class VaruLineage;
class VaruSigningKey;
class VaruZipReader;

// The varu command line: sign, pack, inspect, verify, harden, rotate and keystore create,
// for build servers. Results
// go to standard output (or one JSON document with --json), progress and messages to
// standard error. The exit status is 0 when every input succeeded, 1 when any failed (the
// others are still processed) and 2 for a usage error.
class VaruCli
{
public:
    enum Exit { Success = 0, InputFailed = 1, UsageError = 2 };

    explicit VaruCli(const QStringList &arguments) : mArguments(arguments) { }
    int run();

private:
    struct Signing {
        bool enabled = false;
        VaruSigningConfig config;
    };

    // A lineage with the older key it starts from, read for varu sign --lineage.
    struct Rotation {
        bool enabled = false;
        Signing old;
        QString lineageFile;
        int minSdk = 28;
    };

    int runSign();
    int runPack();
    int runInspect();
    int runVerify();
    int runHarden();
    int runRotate();
    int runKeystoreCreate();
    // Reads both keys and the lineage and checks that it leads from the old to the new; a
    // VaruSignTool code, the reason in *why.
    static VaruSignTool::Error readRotation(const Signing &signing, const Rotation &rotation,
        VaruSigningKey *oldKey, VaruSigningKey *newKey, VaruLineage *lineage, QString *why);

    // Parses this command's options; false after printing the help or a usage error, with
    // the exit status in *exit.
    bool parse(
        QCommandLineParser &parser, const QString &summary, const QString &inputs, int *exit);
    // --ks, --ks-key-alias, --ks-pass and --key-pass, each behind prefix ("old-").
    void addSigningOptions(QCommandLineParser &parser, bool required,
        const QString &prefix = QString(), const QString &whose = QStringLiteral("the key"));
    // The keystore, alias and passwords the options give; false after a message.
    bool signingOf(const QCommandLineParser &parser, bool required, Signing *signing, int *exit,
        const QString &prefix = QString());
    // The key rotation --lineage and --old-ks give: the older key (which signs v1 and v2),
    // the lineage and the rotation level; false after a message.
    bool rotationOf(const QCommandLineParser &parser, Rotation *rotation, int *exit);
    // The channels --channels or --channels-file give; false after a message.
    bool channelsOf(const QCommandLineParser &parser, QStringList *channels, int *exit);
    // --carrier: meta-data alone when it is not given.
    bool carriersOf(
        const QCommandLineParser &parser, QList<VaruChannelCarrier> *carriers, int *exit);
    static QJsonArray carriersJson(const QList<VaruChannelCarrier> &carriers);
    // The signing-block channel entries of an input that outputs kept or dropped.
    static QJsonObject channelBlocksJson(const QStringList &formats, bool dropped);
    // The channels an APK carries and where, as lines for inspect and as JSON.
    static QJsonArray channelsFound(const VaruZipReader &zip,
        const QList<QPair<QString, QString>> &metaData, QStringList *lines);
    QString outputDirOf(const QCommandLineParser &parser) const;

    int usage(const QString &message);
    void message(const QString &text) const;
    void progress(int done, int total) const;
    // One processed file: printed as a line, or kept for the JSON document.
    void result(const QJsonObject &entry, const QString &line);
    void failed(const QString &input, int code, const QString &reason,
        const QJsonObject &more = QJsonObject());
    // A failure whose status ("signing failed") is followed by its reason, which --json
    // also gives on its own.
    void failedWith(const QString &input, int code, const QString &status, const QString &reason);
    int finish();
    // Makes the output folder; one made by this run is taken away by finish() when empty.
    bool makeOutputDir(const QString &dir);
    // Whether two inputs would make one output; they are refused, naming both, in *exit.
    bool clashing(const QStringList &inputs,
        const std::function<QString(const QString &)> &outputOf, int *exit);

    QStringList mArguments;
    QString mCommand;
    bool mJson = false;
    QString mMadeOutputDir;
    bool mAnyFailed = false;
    QJsonArray mResults;
};
