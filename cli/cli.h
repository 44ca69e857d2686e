#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <QStringList>
#include <functional>

#include "tools/failurereason.h"
#include "tools/signingconfig.h"
#include "tools/signtool.h"

class QCommandLineParser;

// The varu command line: sign, pack, inspect, verify, diff, audit, harden, rotate and keystore
// create, for build servers. One table of commands names them, runs them and lists them in the
// usage; each command lives in a class of its own and reaches the options, the messages and
// the results through this one. Results go to standard output (or one JSON document with
// --json), progress and messages to standard error. The exit status is 0 when every input
// succeeded, 1 when any failed (the others are still processed) and 2 for a usage error.
class VaruCli
{
public:
    enum Exit { Success = 0, InputFailed = 1, UsageError = 2 };
    // Whether a command writes into an output folder, which another run may hold.
    enum class Writes { Nothing, IntoFolder };

    struct Signing {
        bool enabled = false;
        VaruSigningConfig config;
    };

    explicit VaruCli(const QStringList &arguments) : mArguments(arguments) { }
    int run();

    // Parses this command's options; false after printing the help or a usage error, with
    // the exit status in *exit.
    bool parse(QCommandLineParser &parser, const QString &summary, const QString &inputs, int *exit,
        Writes writes = Writes::Nothing);
    // --ks, --ks-key-alias, --ks-pass and --key-pass, each behind prefix ("old-").
    void addSigningOptions(QCommandLineParser &parser, bool required,
        const QString &prefix = QString(), const QString &whose = QStringLiteral("the key"));
    // --key, --cert, --pkcs11-module and --pkcs11-key (key sources in place of --ks), the
    // --v1/v2/v3-signing-enabled scheme choices, --alignment-preserved and, with v4,
    // --v4-signing-enabled; read by signingOf.
    void addKeySourceOptions(QCommandLineParser &parser, bool v4);
    // The keystore, alias and passwords the options give (or the key files, or the token's
    // key and PIN, and the schemes); false after a message.
    bool signingOf(const QCommandLineParser &parser, bool required, Signing *signing, int *exit,
        const QString &prefix = QString());
    // The channels --channels or --channels-file give; false after a message.
    bool channelsOf(const QCommandLineParser &parser, QStringList *channels, int *exit);
    QString outputDirOf(const QCommandLineParser &parser) const;

    int usage(const QString &message);
    // A usage error caused by a file (a password's): --json gives it as the failure of that
    // input.
    int usage(const QString &message, const QString &input, const VaruFailureReason &failure);
    void message(const QString &text) const;
    void progress(int done, int total) const;
    // One processed file: printed as a line, or kept for the JSON document.
    void result(const QJsonObject &entry, const QString &line);
    // An input that failed: --json gives the failure's id as "failure" and its number as
    // "code", the same for the same cause in every command, with error's words.
    void failed(const QString &input, const VaruFailureReason &failure, const QString &error,
        const QJsonObject &more = QJsonObject());
    // A failure whose status ("signing failed") is followed by its reason, which --json
    // also gives on its own.
    void failedWith(const QString &input, const VaruFailureReason &failure, const QString &status);
    int finish();
    // A password given as file:PATH whose file is not there: a missing file as any other.
    static VaruFailureReason passwordFailure(const QString &source, const QString &why);
    // Makes the output folder; one made by this run is taken away by finish() when empty.
    bool makeOutputDir(const QString &dir);
    // Whether two inputs would make one output; they are refused, naming both, in *exit.
    bool clashing(const QStringList &inputs,
        const std::function<QString(const QString &)> &outputOf, int *exit);

private:
    // The key files or token key and the scheme choices; false after a message.
    bool keySourceOf(const QCommandLineParser &parser, bool required, Signing *signing, int *exit);

    QStringList mArguments;
    bool mKeySources = false;
    bool mV4 = false;
    QString mCommand;
    bool mJson = false;
    QString mMadeOutputDir;
    bool mAnyFailed = false;
    QJsonArray mResults;
};
