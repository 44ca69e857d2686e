#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// The varu command line: sign, pack, inspect, verify and harden, for build servers. Results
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
        QString keystore;
        QString alias;
        QString storePassword;
        QString keyPassword;
    };

    int runSign();
    int runPack();
    int runInspect();
    int runVerify();
    int runHarden();

    // Parses this command's options; false after printing the help or a usage error, with
    // the exit status in *exit.
    bool parse(
        QCommandLineParser &parser, const QString &summary, const QString &inputs, int *exit);
    void addSigningOptions(QCommandLineParser &parser, bool required);
    // The keystore, alias and passwords the options give; false after a message.
    bool signingOf(const QCommandLineParser &parser, bool required, Signing *signing, int *exit);
    // The channels --channels or --channels-file give; false after a message.
    bool channelsOf(const QCommandLineParser &parser, QStringList *channels, int *exit);
    QString outputDirOf(const QCommandLineParser &parser) const;

    int usage(const QString &message);
    void message(const QString &text) const;
    void progress(int done, int total) const;
    // One processed file: printed as a line, or kept for the JSON document.
    void result(const QJsonObject &entry, const QString &line);
    void failed(const QString &input, int code, const QString &reason);
    int finish();

    QStringList mArguments;
    QString mCommand;
    bool mJson = false;
    bool mAnyFailed = false;
    QJsonArray mResults;
};
