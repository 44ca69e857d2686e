#include "cli.h"

#include "apk/apkverifier.h"
#include "apk/manifestinfo.h"
#include "apk/zipreader.h"
#include "core/usermodel.h"
#include "hardenrun.h"
#include "passwordsource.h"
#include "tools/channellist.h"
#include "tools/packtool.h"
#include "tools/signtool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr qint64 kMaxManifest = 16 << 20;

const char kCommands[] = "Usage: varu <command> [options]\n"
                         "\n"
                         "Commands:\n"
                         "  sign     sign APKs with v1, v2 and v3\n"
                         "  pack     make one APK per channel\n"
                         "  inspect  show an APK's package, version, meta-data and signers\n"
                         "  verify   check an APK's v1, v2 and v3 signatures\n"
                         "  harden   harden APKs through the service, then sign or pack them\n"
                         "\n"
                         "'varu <command> --help' describes a command.\n";

// English for the tools' codes; the codes themselves go to --json.
QString signText(int code)
{
    switch (code) {
    case VaruSignTool::WrongPassword:
        return QStringLiteral("wrong keystore or key password");
    case VaruSignTool::CannotOpenApk:
        return QStringLiteral("cannot open the APK");
    default:
        return QStringLiteral("signing failed");
    }
}

QString packText(int code)
{
    switch (code) {
    case VaruPackTool::ChannelConfig:
        return QStringLiteral("the channel list cannot be used");
    case VaruPackTool::CannotOpenApk:
        return QStringLiteral("cannot open the APK");
    case VaruPackTool::KeyMissing:
        return QStringLiteral("the manifest has no <meta-data> of that name with a value");
    case VaruPackTool::SignFailed:
        return QStringLiteral("signing failed");
    default:
        return QStringLiteral("packing failed");
    }
}

QJsonArray toJson(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// Each problem by its name, with the levels it holds on and its words.
QJsonArray problemsJson(const VaruApkProblems &problems)
{
    QJsonArray out;
    for (const VaruApkProblem &problem : problems.list()) {
        QJsonObject levels{{QStringLiteral("from"), problem.levels.from}};
        if (problem.levels.to != VaruSdk::kNewest)
            levels.insert(QStringLiteral("to"), problem.levels.to);
        out.append(QJsonObject{{QStringLiteral("name"), problem.nameText()},
            {QStringLiteral("subject"), problem.subject}, {QStringLiteral("levels"), levels},
            {QStringLiteral("text"), problem.text()}});
    }
    return out;
}

// The verification of a written APK, as --json reports it.
QJsonObject verification(const QString &path)
{
    VaruApkVerifier::Report report;
    const int result = VaruApkVerifier::verify(path, &report);
    return QJsonObject{{QStringLiteral("verified"), result == VaruApkVerifier::Verified},
        {QStringLiteral("schemes"), toJson(report.schemes())},
        {QStringLiteral("problems"), problemsJson(report.problems)}};
}

QJsonObject merged(QJsonObject object, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace

int VaruCli::run()
{
    const QString first = mArguments.value(1);
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        printf("varu %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return Success;
    }
    if (first.isEmpty() || first == QLatin1String("--help") || first == QLatin1String("-h")) {
        fputs(kCommands, first.isEmpty() ? stderr : stdout);
        return first.isEmpty() ? UsageError : Success;
    }
    mCommand = first;
    if (mCommand == QLatin1String("sign"))
        return runSign();
    if (mCommand == QLatin1String("pack"))
        return runPack();
    if (mCommand == QLatin1String("inspect"))
        return runInspect();
    if (mCommand == QLatin1String("verify"))
        return runVerify();
    if (mCommand == QLatin1String("harden"))
        return runHarden();
    mCommand.clear();
    return usage(QStringLiteral("unknown command \"%1\"").arg(first));
}

bool VaruCli::parse(
    QCommandLineParser &parser, const QString &summary, const QString &inputs, int *exit)
{
    parser.setApplicationDescription(summary);
    parser.addPositionalArgument(QStringLiteral("APK"), inputs, QStringLiteral("APK..."));
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print one JSON document.")});
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    QStringList arguments = mArguments;
    arguments.removeAt(1); // the command
    if (!parser.parse(arguments)) {
        *exit = usage(parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        printf("Usage: varu %s [options] APK...\n\n%s\n", qPrintable(mCommand),
            qPrintable(parser.helpText().section(QLatin1Char('\n'), 1)));
        *exit = Success;
        return false;
    }
    mJson = parser.isSet(QStringLiteral("json"));
    if (parser.positionalArguments().isEmpty()) {
        *exit = usage(QStringLiteral("no APK given"));
        return false;
    }
    return true;
}

void VaruCli::addSigningOptions(QCommandLineParser &parser, bool required)
{
    const QString optional = required ? QString() : QStringLiteral(" Signs when given.");
    parser.addOptions(
        {{QStringLiteral("ks"), QStringLiteral("The keystore (JKS or PKCS12).") + optional,
             QStringLiteral("FILE")},
            {QStringLiteral("ks-key-alias"), QStringLiteral("The alias of the key."),
                QStringLiteral("ALIAS")},
            {QStringLiteral("ks-pass"),
                QStringLiteral("The keystore password: pass:<text>, env:<NAME>, file:<PATH> or "
                               "stdin. Asked for when absent and a terminal is attached."),
                QStringLiteral("SOURCE")},
            {QStringLiteral("key-pass"),
                QStringLiteral("The key password, given as --ks-pass; the keystore password when "
                               "absent."),
                QStringLiteral("SOURCE")}});
}

bool VaruCli::signingOf(
    const QCommandLineParser &parser, bool required, Signing *signing, int *exit)
{
    signing->keystore = parser.value(QStringLiteral("ks"));
    signing->alias = parser.value(QStringLiteral("ks-key-alias"));
    if (signing->keystore.isEmpty() && !required) {
        if (parser.isSet(QStringLiteral("ks-key-alias")) || parser.isSet(QStringLiteral("ks-pass"))
            || parser.isSet(QStringLiteral("key-pass"))) {
            *exit = usage(QStringLiteral("signing options need --ks"));
            return false;
        }
        return true;
    }
    if (signing->keystore.isEmpty() || signing->alias.isEmpty()) {
        *exit = usage(QStringLiteral("signing needs --ks and --ks-key-alias"));
        return false;
    }
    QString why;
    if (!VaruPasswordSource::read(parser.value(QStringLiteral("ks-pass")),
            QStringLiteral("Keystore password for %1: ").arg(signing->keystore),
            &signing->storePassword, &why)) {
        *exit = usage(QStringLiteral("--ks-pass: ") + why);
        return false;
    }
    signing->keyPassword = signing->storePassword;
    if (parser.isSet(QStringLiteral("key-pass"))
        && !VaruPasswordSource::read(parser.value(QStringLiteral("key-pass")),
            QStringLiteral("Key password for %1: ").arg(signing->alias), &signing->keyPassword,
            &why)) {
        *exit = usage(QStringLiteral("--key-pass: ") + why);
        return false;
    }
    signing->enabled = true;
    return true;
}

bool VaruCli::channelsOf(const QCommandLineParser &parser, QStringList *channels, int *exit)
{
    if (parser.isSet(QStringLiteral("channels")) == parser.isSet(QStringLiteral("channels-file"))) {
        *exit = usage(QStringLiteral("give either --channels or --channels-file"));
        return false;
    }
    int badLine = 0;
    QString why;
    const QString file = parser.value(QStringLiteral("channels-file"));
    const int listed = parser.isSet(QStringLiteral("channels"))
        ? VaruChannelList::parse(parser.value(QStringLiteral("channels")), channels, &badLine)
        : VaruChannelList::readFile(file, channels, &badLine, &why);
    if (listed == VaruChannelList::CannotRead)
        *exit = usage(QStringLiteral("cannot read %1: %2").arg(file, why));
    else if (listed == VaruChannelList::BadChannel)
        *exit = usage(QStringLiteral("line %1 of the channel list is not a channel a file name "
                                     "can carry")
                          .arg(badLine));
    else if (listed == VaruChannelList::Empty)
        *exit = usage(QStringLiteral("the channel list is empty"));
    return listed == VaruChannelList::Ok;
}

QString VaruCli::outputDirOf(const QCommandLineParser &parser) const
{
    const QString dir = parser.value(QStringLiteral("out"));
    return QDir(dir.isEmpty() ? QStringLiteral(".") : dir).absolutePath() + QLatin1Char('/');
}

int VaruCli::usage(const QString &text)
{
    const QString command = mCommand.isEmpty() ? QString() : mCommand + QLatin1Char(' ');
    fprintf(stderr, "varu: %s\nTry 'varu %s--help'.\n", qPrintable(text), qPrintable(command));
    return UsageError;
}

void VaruCli::message(const QString &text) const
{
    fprintf(stderr, "%s\n", qPrintable(text));
}

void VaruCli::progress(int done, int total) const
{
    if (!isatty(STDERR_FILENO) || total <= 0)
        return;
    constexpr int kWidth = 30;
    const int filled = done * kWidth / total;
    fprintf(stderr, "\r[%s%s] %d/%d", QByteArray(filled, '#').constData(),
        QByteArray(kWidth - filled, ' ').constData(), done, total);
    if (done == total)
        fputs("\n", stderr);
    fflush(stderr);
}

void VaruCli::result(const QJsonObject &entry, const QString &line)
{
    mResults.append(entry);
    if (!mJson && !line.isEmpty()) {
        printf("%s\n", qPrintable(line));
        fflush(stdout);
    }
}

void VaruCli::failed(const QString &input, int code, const QString &reason)
{
    mAnyFailed = true;
    message(QStringLiteral("varu: %1: %2").arg(input, reason));
    mResults.append(QJsonObject{{QStringLiteral("input"), input}, {QStringLiteral("code"), code},
        {QStringLiteral("error"), reason}});
}

int VaruCli::finish()
{
    if (mJson) {
        const QJsonObject document{{QStringLiteral("command"), mCommand},
            {QStringLiteral("ok"), !mAnyFailed}, {QStringLiteral("results"), mResults}};
        printf("%s", QJsonDocument(document).toJson(QJsonDocument::Indented).constData());
    }
    return mAnyFailed ? InputFailed : Success;
}

int VaruCli::runSign()
{
    QCommandLineParser parser;
    addSigningOptions(parser, true);
    parser.addOption({QStringLiteral("out"),
        QStringLiteral("Where the signed APKs go (the current folder when absent)."),
        QStringLiteral("DIR")});
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Signs each APK with v1, v2 and v3 into <name>_signed_zipalign.apk; "
                           "earlier signatures are dropped."),
            QStringLiteral("The APKs to sign."), &exit))
        return exit;
    Signing signing;
    if (!signingOf(parser, true, &signing, &exit))
        return exit;
    const QString outputDir = outputDirOf(parser);
    if (!QDir().mkpath(outputDir))
        return usage(QStringLiteral("cannot make the folder %1").arg(outputDir));
    for (const QString &apk : parser.positionalArguments()) {
        const QString output = VaruSignTool::outputPath(apk, outputDir);
        QString why;
        const int code = VaruSignTool::signFile(apk, output, signing.keystore,
            signing.storePassword, signing.alias, signing.keyPassword, &why);
        if (code != VaruSignTool::NoError) {
            failed(apk, code,
                signText(code) + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
            continue;
        }
        message(QStringLiteral("signed %1").arg(apk));
        // The signer answers success only for an output it has verified with all three schemes.
        result(QJsonObject{{QStringLiteral("input"), apk}, {QStringLiteral("output"), output},
                   {QStringLiteral("code"), 0}, {QStringLiteral("verified"), true},
                   {QStringLiteral("schemes"), QJsonArray{"v1", "v2", "v3"}},
                   {QStringLiteral("problems"), QJsonArray()}},
            output);
    }
    return finish();
}

int VaruCli::runPack()
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("name"),
                           QStringLiteral("The <meta-data> name whose value is the channel."),
                           QStringLiteral("KEY")},
        {QStringLiteral("channels"), QStringLiteral("The channels, as \"a;b;c;\"."),
            QStringLiteral("LIST")},
        {QStringLiteral("channels-file"),
            QStringLiteral("A file with one channel per line (or \"a;b;c;\"); blank lines and "
                           "lines starting with # are skipped."),
            QStringLiteral("FILE")},
        {QStringLiteral("out"),
            QStringLiteral("Where the channel APKs go (the current folder when absent)."),
            QStringLiteral("DIR")},
        {QStringLiteral("jobs"),
            QStringLiteral("How many APKs are written at once (one per core when absent)."),
            QStringLiteral("N")},
        {QStringLiteral("shard"),
            QStringLiteral("Makes every N-th channel from the I-th (1 to N): N runners "
                           "together make each channel once."),
            QStringLiteral("I/N")}});
    addSigningOptions(parser, false);
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Makes <name>_<channel>.apk for each channel (signed: "
                           "<name>_<channel>_signed_zipalign.apk)."),
            QStringLiteral("The APK to pack."), &exit))
        return exit;
    if (parser.positionalArguments().size() != 1)
        return usage(QStringLiteral("pack takes one APK"));
    const QString key = parser.value(QStringLiteral("name"));
    if (key.isEmpty())
        return usage(QStringLiteral("--name is missing"));
    QStringList channels;
    if (!channelsOf(parser, &channels, &exit))
        return exit;
    bool ok = true;
    int jobs = 0;
    if (parser.isSet(QStringLiteral("jobs"))) {
        jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || jobs < 1)
            return usage(QStringLiteral("--jobs takes a number from 1"));
    }
    if (parser.isSet(QStringLiteral("shard"))) {
        const QStringList parts = parser.value(QStringLiteral("shard")).split(QLatin1Char('/'));
        bool indexOk = false;
        bool countOk = false;
        const int index = parts.value(0).toInt(&indexOk);
        const int count = parts.value(1).toInt(&countOk);
        if (parts.size() != 2 || !indexOk || !countOk || count < 1 || index < 1 || index > count)
            return usage(QStringLiteral("--shard takes I/N with 1 <= I <= N"));
        channels = VaruChannelList::shard(channels, index - 1, count);
    }
    Signing signing;
    if (!signingOf(parser, false, &signing, &exit))
        return exit;
    const QString apk = parser.positionalArguments().first();
    const QString outputDir = outputDirOf(parser);
    if (!QDir().mkpath(outputDir))
        return usage(QStringLiteral("cannot make the folder %1").arg(outputDir));
    if (channels.isEmpty()) {
        message(QStringLiteral("varu: this shard has no channels"));
        return finish();
    }

    VaruPackTool tool;
    tool.setWorkerCount(jobs);
    QEventLoop loop;
    int code = VaruPackTool::NoError;
    auto done = [&](const QString &, const QString &, int result, const QString &) {
        code = result;
        loop.quit();
    };
    QObject::connect(&tool, &VaruPackTool::sigApkPackCallback, &loop, done);
    QObject::connect(&tool, &VaruPackTool::sigApkPackSignCallback, &loop, done);
    QObject::connect(&tool, &VaruPackTool::sigApkPackProgress, &loop,
        [this](int made, int total) { progress(made, total); });
    const QString params = VaruChannelList::join(channels);
    const int started = signing.enabled
        ? tool.packAndSign(apk, key, params, outputDir, signing.keystore, signing.storePassword,
            signing.alias, signing.keyPassword)
        : tool.pack(apk, key, params, outputDir);
    if (started == VaruPackTool::NoError)
        loop.exec();
    else
        code = started;
    if (code != VaruPackTool::NoError) {
        const QString reason = tool.reason().trimmed();
        failed(apk, code,
            packText(code) + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        return finish();
    }
    for (const auto &made : tool.channelOutputs()) {
        QJsonObject entry{{QStringLiteral("input"), apk}, {QStringLiteral("channel"), made.first},
            {QStringLiteral("output"), made.second}, {QStringLiteral("code"), 0}};
        entry = signing.enabled ? merged(entry, verification(made.second))
                                : merged(entry,
                                    QJsonObject{{QStringLiteral("verified"), false},
                                        {QStringLiteral("schemes"), QJsonArray()}});
        result(entry, made.first + QLatin1Char('\t') + made.second);
    }
    message(
        QStringLiteral("packed %1 channel APKs of %2").arg(tool.channelOutputs().size()).arg(apk));
    return finish();
}

int VaruCli::runInspect()
{
    QCommandLineParser parser;
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Shows each APK's package, version, SDK levels, <meta-data> values, "
                           "signature schemes and signers' certificate SHA-256 digests."),
            QStringLiteral("The APKs to inspect."), &exit))
        return exit;
    for (const QString &apk : parser.positionalArguments()) {
        QFile file(apk);
        const qint64 size = file.open(QIODevice::ReadOnly) ? file.size() : 0;
        const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
        VaruZipReader zip;
        QByteArray manifest;
        VaruManifestInfo info;
        const VaruZipEntry *entry = nullptr;
        if (!mapped || zip.open(VaruByteView(mapped, size)) != VaruZipReader::Ok
            || !(entry = zip.find(QByteArrayLiteral("AndroidManifest.xml")))
            || !zip.readAll(*entry, kMaxManifest, &manifest)
            || !VaruManifestInfo::read(manifest, &info)) {
            failed(apk, VaruApkVerifier::NotAnApk,
                file.isOpen() ? QStringLiteral("not an APK with a readable manifest")
                              : QStringLiteral("cannot open: %1").arg(file.errorString()));
            continue;
        }
        VaruApkVerifier::Report report;
        VaruApkVerifier::verify(zip, &report);
        QJsonObject metaData;
        QStringList lines{QStringLiteral("file: %1").arg(apk),
            QStringLiteral("package: %1").arg(info.packageName),
            QStringLiteral("versionCode: %1").arg(info.versionCode),
            QStringLiteral("versionName: %1").arg(info.versionName),
            QStringLiteral("minSdkVersion: %1").arg(info.minSdk),
            QStringLiteral("targetSdkVersion: %1").arg(info.targetSdk)};
        for (const auto &item : info.metaData) {
            metaData.insert(item.first, item.second);
            lines << QStringLiteral("meta-data: %1=%2").arg(item.first, item.second);
        }
        lines << QStringLiteral("schemes: %1").arg(report.schemes().join(QLatin1Char(' ')));
        QJsonObject signers;
        const QList<QPair<QString, QStringList>> schemes{{QStringLiteral("v1"), report.v1Signers},
            {QStringLiteral("v2"), report.v2Signers}, {QStringLiteral("v3"), report.v3Signers}};
        for (const auto &scheme : schemes) {
            for (const QString &digest : scheme.second)
                lines << QStringLiteral("signer %1: %2").arg(scheme.first, digest);
            signers.insert(scheme.first, toJson(scheme.second));
        }
        result(QJsonObject{{QStringLiteral("input"), apk}, {QStringLiteral("code"), 0},
                   {QStringLiteral("package"), info.packageName},
                   {QStringLiteral("versionCode"), info.versionCode},
                   {QStringLiteral("versionName"), info.versionName},
                   {QStringLiteral("minSdkVersion"), info.minSdk},
                   {QStringLiteral("targetSdkVersion"), info.targetSdk},
                   {QStringLiteral("metaData"), metaData},
                   {QStringLiteral("schemes"), toJson(report.schemes())},
                   {QStringLiteral("signers"), signers}},
            lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    return finish();
}

int VaruCli::runVerify()
{
    QCommandLineParser parser;
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Checks each APK's v1, v2 and v3 signatures as Android does; fails "
                           "for an APK whose signatures do not all verify."),
            QStringLiteral("The APKs to verify."), &exit))
        return exit;
    for (const QString &apk : parser.positionalArguments()) {
        VaruApkVerifier::Report report;
        const int code = VaruApkVerifier::verify(apk, &report);
        if (code != VaruApkVerifier::Verified) {
            failed(apk, code,
                VaruApkVerifier::resultText(code) + QStringLiteral(": ")
                    + report.problemTexts().join(QStringLiteral("; ")));
            continue;
        }
        result(QJsonObject{{QStringLiteral("input"), apk}, {QStringLiteral("code"), 0},
                   {QStringLiteral("verified"), true},
                   {QStringLiteral("schemes"), toJson(report.schemes())}},
            QStringLiteral("%1: verified (%2)")
                .arg(apk, report.schemes().join(QStringLiteral(", "))));
    }
    return finish();
}

int VaruCli::runHarden()
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("out"),
                           QStringLiteral("Where the hardened, signed or packed APKs go (the "
                                          "current folder when absent)."),
                           QStringLiteral("DIR")},
        {QStringLiteral("name"),
            QStringLiteral("Packs after hardening: the <meta-data> name whose value is the "
                           "channel."),
            QStringLiteral("KEY")},
        {QStringLiteral("channels"), QStringLiteral("The channels to pack, as \"a;b;c;\"."),
            QStringLiteral("LIST")},
        {QStringLiteral("channels-file"),
            QStringLiteral("A file with one channel per line to pack."), QStringLiteral("FILE")}});
    addSigningOptions(parser, false);
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Uploads each APK to the hardening service, waits for it to be "
                           "hardened, downloads it and signs or packs it as asked. The session "
                           "is read from the environment: VARU_UIN and VARU_SKEY."),
            QStringLiteral("The APKs to harden."), &exit))
        return exit;
    VaruHardenRun::Options options;
    options.uin = qEnvironmentVariable("VARU_UIN");
    options.skey = qEnvironmentVariable("VARU_SKEY");
    if (!VaruUserModel::isValidUin(options.uin) || options.skey.isEmpty())
        return usage(QStringLiteral("set VARU_UIN and VARU_SKEY to the session of your account"));
    const bool channelsGiven
        = parser.isSet(QStringLiteral("channels")) || parser.isSet(QStringLiteral("channels-file"));
    if (channelsGiven != parser.isSet(QStringLiteral("name")))
        return usage(QStringLiteral("packing needs --name and the channels"));
    if (channelsGiven) {
        QStringList channels;
        if (!channelsOf(parser, &channels, &exit))
            return exit;
        options.pack = true;
        options.androidName = parser.value(QStringLiteral("name"));
        options.channels = VaruChannelList::join(channels);
    }
    Signing signing;
    if (!signingOf(parser, false, &signing, &exit))
        return exit;
    options.sign = signing.enabled;
    options.keystore = signing.keystore;
    options.storePassword = signing.storePassword;
    options.alias = signing.alias;
    options.keyPassword = signing.keyPassword;
    options.outputDir = outputDirOf(parser);
    if (!QDir().mkpath(options.outputDir))
        return usage(QStringLiteral("cannot make the folder %1").arg(options.outputDir));

    const QList<VaruHardenRun::Outcome> outcomes = VaruHardenRun::run(
        parser.positionalArguments(), options, [this](const QString &text) { message(text); });
    for (const VaruHardenRun::Outcome &outcome : outcomes) {
        if (!outcome.ok) {
            failed(outcome.input, -1,
                outcome.step
                    + (outcome.stateText.isEmpty()
                            ? QString()
                            : QStringLiteral(" (%1)").arg(outcome.stateText)));
            continue;
        }
        for (const QString &output : outcome.outputs)
            result(merged(QJsonObject{{QStringLiteral("input"), outcome.input},
                              {QStringLiteral("output"), output}, {QStringLiteral("code"), 0}},
                       verification(output)),
                output);
    }
    return finish();
}
