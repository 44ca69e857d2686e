#include "cli.h"

#include "apk/apkverifier.h"
#include "apk/channels/blockchannelreader.h"
#include "apk/folderlock.h"
#include "apk/keystore.h"
#include "apk/keystorecreator.h"
#include "apk/lineage.h"
#include "apk/manifestentry.h"
#include "apk/manifestinfo.h"
#include "apk/mappedfile.h"
#include "apk/newfile.h"
#include "apk/signingblock.h"
#include "apk/signingkey.h"
#include "apk/zipreader.h"
#include "core/usermodel.h"
#include "hardenrun.h"
#include "passwordsource.h"
#include "service/serviceurl.h"
#include "service/tlstrust.h"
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

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kV3MinSdk = 28;

const char kCommands[] = "Usage: varu <command> [options]\n"
                         "\n"
                         "Commands:\n"
                         "  sign     sign APKs with v1, v2 and v3\n"
                         "  pack     make one APK per channel\n"
                         "  inspect  show an APK's package, version, meta-data and signers\n"
                         "  verify   check an APK's v1, v2 and v3 signatures\n"
                         "  harden   harden APKs through the service, then sign or pack them\n"
                         "  rotate   make a signing certificate lineage for a new key\n"
                         "  keystore create\n"
                         "           make a new keystore with one key and its certificate\n"
                         "\n"
                         "'varu <command> --help' describes a command.\n";

// English for the tools' codes; the codes themselves go to --json.
QString signText(VaruSignTool::Error code)
{
    switch (code) {
    case VaruSignTool::Error::WrongPassword:
        return QStringLiteral("wrong keystore or key password");
    case VaruSignTool::Error::CannotOpenApk:
        return QStringLiteral("cannot open the APK");
    case VaruSignTool::Error::NoError:
    case VaruSignTool::Error::Busy:
    case VaruSignTool::Error::SignFailed:
    case VaruSignTool::Error::BadArguments:
        break;
    }
    return QStringLiteral("signing failed");
}

QString packText(VaruPackTool::Error code)
{
    switch (code) {
    case VaruPackTool::Error::ChannelConfig:
        return QStringLiteral("the channel list cannot be used");
    case VaruPackTool::Error::CannotOpenApk:
        return QStringLiteral("cannot open the APK");
    case VaruPackTool::Error::KeyMissing:
        return QStringLiteral("no such <meta-data>");
    case VaruPackTool::Error::SignFailed:
        return QStringLiteral("signing failed");
    case VaruPackTool::Error::NoError:
    case VaruPackTool::Error::Busy:
    case VaruPackTool::Error::PackFailed:
    case VaruPackTool::Error::BadArguments:
        break;
    }
    return QStringLiteral("packing failed");
}

QJsonArray toJson(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// API levels as {"from": N, "to": M}, without "to" when every newer level is meant.
QJsonObject levelsJson(const VaruSdk::Range &levels)
{
    QJsonObject out{{QStringLiteral("from"), levels.from}};
    if (levels.to != VaruSdk::kNewest)
        out.insert(QStringLiteral("to"), levels.to);
    return out;
}

// Each problem by its name, with the levels it holds on and its words.
QJsonArray problemsJson(const VaruApkProblems &problems)
{
    QJsonArray out;
    for (const VaruApkProblem &problem : problems.list())
        out.append(QJsonObject{{QStringLiteral("name"), problem.nameText()},
            {QStringLiteral("subject"), problem.subject},
            {QStringLiteral("levels"), levelsJson(problem.levels)},
            {QStringLiteral("text"), problem.text()}});
    return out;
}

// "14-23, 30 and newer": the levels of range on which some problem holds.
QString failingLevels(const VaruApkProblems &problems, const VaruSdk::Range &range)
{
    QList<VaruSdk::Range> failing;
    for (const VaruApkProblem &problem : problems.list()) {
        const VaruSdk::Range levels = problem.levels.intersected(range);
        if (!levels.isEmpty())
            failing << levels;
    }
    std::sort(failing.begin(), failing.end(),
        [](const VaruSdk::Range &a, const VaruSdk::Range &b) { return a.from < b.from; });
    QList<VaruSdk::Range> merged;
    for (const VaruSdk::Range &levels : failing) {
        if (!merged.isEmpty()
            && (merged.last().to == VaruSdk::kNewest || levels.from <= merged.last().to + 1))
            merged.last().to = qMax(merged.last().to, levels.to);
        else
            merged << levels;
    }
    QStringList texts;
    for (const VaruSdk::Range &levels : merged)
        texts << levels.text();
    return texts.join(QStringLiteral(", "));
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
    if (mCommand == QLatin1String("rotate"))
        return runRotate();
    if (mCommand == QLatin1String("keystore")) {
        const QString sub = mArguments.value(2);
        if (sub == QLatin1String("create")) {
            mCommand = QStringLiteral("keystore create");
            mArguments.removeAt(2);
            return runKeystoreCreate();
        }
        if (sub == QLatin1String("--help") || sub == QLatin1String("-h")) {
            printf("Usage: varu keystore create [options]\n\n'varu keystore create --help' "
                   "describes it.\n");
            return Success;
        }
        return usage(sub.isEmpty() || sub.startsWith(QLatin1Char('-'))
                ? QStringLiteral("keystore needs a command: create")
                : QStringLiteral("unknown keystore command \"%1\"; there is: create").arg(sub));
    }
    mCommand.clear();
    return usage(QStringLiteral("unknown command \"%1\"").arg(first));
}

int VaruCli::runKeystoreCreate()
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("out"),
                           QStringLiteral("The keystore file to write (never an existing one)."),
                           QStringLiteral("FILE")},
        {QStringLiteral("alias"), QStringLiteral("The key's alias (stored in lower case)."),
            QStringLiteral("NAME")},
        {QStringLiteral("type"), QStringLiteral("pkcs12 (the default) or jks."),
            QStringLiteral("TYPE")},
        {QStringLiteral("key-alg"), QStringLiteral("rsa (RSA 3072, the default) or ec (EC P-256)."),
            QStringLiteral("ALG")},
        {QStringLiteral("validity-years"),
            QStringLiteral("How long the certificate is valid: 30 years by default (Google Play "
                           "asks for 25 or more)."),
            QStringLiteral("N")},
        {QStringLiteral("dname"),
            QStringLiteral("The certificate's name: \"CN=..., OU=..., O=..., L=..., ST=..., "
                           "C=...\", at least one of them; \\, is a comma in a value."),
            QStringLiteral("NAME")},
        {QStringLiteral("ks-pass"),
            QStringLiteral("The keystore password (6 characters or more): pass:<text>, "
                           "env:<NAME>, file:<PATH> or stdin. Asked twice when absent and a "
                           "terminal is attached."),
            QStringLiteral("SOURCE")},
        {QStringLiteral("key-pass"),
            QStringLiteral("The key password, given as --ks-pass; the keystore password when "
                           "absent. JKS only: a PKCS12 keystore holds its key under the keystore "
                           "password."),
            QStringLiteral("SOURCE")}});
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Makes a new keystore with one key (RSA 3072 or EC P-256) and its "
                           "self-signed certificate, readable by keytool and apksigner."),
            QString(), &exit))
        return exit;
    VaruKeystoreCreator::Request request;
    request.path = parser.value(QStringLiteral("out"));
    request.alias = parser.value(QStringLiteral("alias"));
    const QString type = parser.value(QStringLiteral("type")).toLower();
    const QString algorithm = parser.value(QStringLiteral("key-alg")).toLower();
    if (request.path.isEmpty() || request.alias.isEmpty() || !parser.isSet(QStringLiteral("dname")))
        return usage(QStringLiteral("keystore create needs --out, --alias and --dname"));
    if (QFileInfo::exists(request.path) || QFileInfo(request.path).isSymLink())
        return usage(QStringLiteral("%1 exists already; give a new file to --out")
                         .arg(varuEscaped(request.path)));
    if (!type.isEmpty() && type != QLatin1String("pkcs12") && type != QLatin1String("jks"))
        return usage(QStringLiteral("--type is pkcs12 or jks"));
    if (!algorithm.isEmpty() && algorithm != QLatin1String("rsa")
        && algorithm != QLatin1String("ec"))
        return usage(QStringLiteral("--key-alg is rsa or ec"));
    request.type = type == QLatin1String("jks") ? VaruKeystoreCreator::Type::Jks
                                                : VaruKeystoreCreator::Type::Pkcs12;
    request.keyAlgorithm = algorithm == QLatin1String("ec")
        ? VaruKeystoreCreator::KeyAlgorithm::EcP256
        : VaruKeystoreCreator::KeyAlgorithm::Rsa3072;
    if (parser.isSet(QStringLiteral("validity-years"))) {
        bool number = false;
        request.validityYears = parser.value(QStringLiteral("validity-years")).toInt(&number);
        if (!number)
            return usage(QStringLiteral("--validity-years takes a number of years"));
    }
    QString why;
    if (!VaruKeystoreCreator::parseName(parser.value(QStringLiteral("dname")), &request.name, &why))
        return usage(QStringLiteral("--dname: %1").arg(why));
    // Everything but the passwords is checked before they are asked for.
    request.storePassword = QString(VaruKeystoreCreator::kMinPassword, QLatin1Char('x'));
    if (VaruKeystoreCreator::check(request, &why) != VaruKeystoreCreator::Ok)
        return usage(why);
    if (!VaruPasswordSource::readNew(parser.value(QStringLiteral("ks-pass")),
            QStringLiteral("Keystore password for %1: ").arg(request.path),
            QStringLiteral("Keystore password again: "), &request.storePassword, &why))
        return usage(QStringLiteral("--ks-pass: %1").arg(why));
    if (parser.isSet(QStringLiteral("key-pass"))
        && !VaruPasswordSource::readNew(parser.value(QStringLiteral("key-pass")),
            QStringLiteral("Key password for %1: ").arg(request.alias),
            QStringLiteral("Key password again: "), &request.keyPassword, &why))
        return usage(QStringLiteral("--key-pass: %1").arg(why));
    if (VaruKeystoreCreator::check(request, &why) != VaruKeystoreCreator::Ok)
        return usage(why);
    const int made = VaruKeystoreCreator::create(request, &why);
    request.storePassword.fill(QLatin1Char('\0'));
    request.keyPassword.fill(QLatin1Char('\0'));
    if (made != VaruKeystoreCreator::Ok) {
        failed(request.path, made, why);
        return finish();
    }
    const QString typeText = request.type == VaruKeystoreCreator::Type::Jks
        ? QStringLiteral("JKS")
        : QStringLiteral("PKCS12");
    const QString keyText = request.keyAlgorithm == VaruKeystoreCreator::KeyAlgorithm::EcP256
        ? QStringLiteral("EC P-256")
        : QStringLiteral("RSA 3072");
    const QString alias = VaruKeystoreCreator::storedAlias(request.alias);
    result(QJsonObject{{QStringLiteral("output"), request.path}, {QStringLiteral("code"), 0},
               {QStringLiteral("type"), typeText}, {QStringLiteral("alias"), alias},
               {QStringLiteral("key"), keyText},
               {QStringLiteral("validityYears"), request.validityYears}},
        QStringLiteral("created %1: %2, key %3 (%4), valid for %5 years")
            .arg(varuEscaped(request.path), typeText, varuEscaped(alias), keyText)
            .arg(request.validityYears));
    return finish();
}

bool VaruCli::parse(
    QCommandLineParser &parser, const QString &summary, const QString &inputs, int *exit)
{
    parser.setApplicationDescription(summary);
    if (!inputs.isEmpty())
        parser.addPositionalArgument(QStringLiteral("APK"), inputs, QStringLiteral("APK..."));
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print one JSON document.")});
    const bool writes = mCommand == QLatin1String("sign") || mCommand == QLatin1String("pack")
        || mCommand == QLatin1String("harden");
    if (writes)
        parser.addOption({QStringLiteral("no-wait"),
            QStringLiteral("Fail at once when another run writes into the output folder "
                           "(by default this run waits for it).")});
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
        printf("Usage: varu %s [options]%s\n\n%s\n", qPrintable(mCommand),
            inputs.isEmpty() ? "" : " APK...",
            qPrintable(parser.helpText().section(QLatin1Char('\n'), 1)));
        *exit = Success;
        return false;
    }
    mJson = parser.isSet(QStringLiteral("json"));
    if (writes)
        VaruFolderLock::setWaiting(
            !parser.isSet(QStringLiteral("no-wait")), [this](const QString &folder) {
                message(QStringLiteral("varu: waiting for another run writing into %1")
                            .arg(varuEscaped(folder)));
            });
    if (inputs.isEmpty() != parser.positionalArguments().isEmpty()) {
        *exit = usage(
            inputs.isEmpty() ? QStringLiteral("takes no APK") : QStringLiteral("no APK given"));
        return false;
    }
    return true;
}

void VaruCli::addSigningOptions(
    QCommandLineParser &parser, bool required, const QString &prefix, const QString &whose)
{
    const QString optional = required ? QString() : QStringLiteral(" Signs when given.");
    parser.addOptions(
        {{prefix + QStringLiteral("ks"),
             QStringLiteral("The keystore (JKS or PKCS12) of %1.").arg(whose) + optional,
             QStringLiteral("FILE")},
            {prefix + QStringLiteral("ks-key-alias"), QStringLiteral("The alias of that key."),
                QStringLiteral("ALIAS")},
            {prefix + QStringLiteral("ks-pass"),
                QStringLiteral("Its keystore password: pass:<text>, env:<NAME>, file:<PATH> or "
                               "stdin. Asked for when absent and a terminal is attached."),
                QStringLiteral("SOURCE")},
            {prefix + QStringLiteral("key-pass"),
                QStringLiteral("Its key password, given as --%1ks-pass; the keystore password when "
                               "absent.")
                    .arg(prefix),
                QStringLiteral("SOURCE")}});
}

bool VaruCli::signingOf(const QCommandLineParser &parser, bool required, Signing *signing,
    int *exit, const QString &prefix)
{
    const QString ks = prefix + QStringLiteral("ks");
    const QString alias = prefix + QStringLiteral("ks-key-alias");
    const QString ksPass = prefix + QStringLiteral("ks-pass");
    const QString keyPass = prefix + QStringLiteral("key-pass");
    signing->config.keystore = parser.value(ks);
    signing->config.alias = parser.value(alias);
    if (signing->config.keystore.isEmpty() && !required) {
        if (parser.isSet(alias) || parser.isSet(ksPass) || parser.isSet(keyPass)) {
            *exit = usage(QStringLiteral("signing options need --%1").arg(ks));
            return false;
        }
        return true;
    }
    if (signing->config.keystore.isEmpty() || signing->config.alias.isEmpty()) {
        *exit = usage(QStringLiteral("signing needs --%1 and --%2").arg(ks, alias));
        return false;
    }
    QString why;
    if (!VaruPasswordSource::read(parser.value(ksPass),
            QStringLiteral("Keystore password for %1: ").arg(signing->config.keystore),
            &signing->config.storePassword, &why)) {
        *exit = usage(QStringLiteral("--%1: %2").arg(ksPass, why));
        return false;
    }
    signing->config.keyPassword = signing->config.storePassword;
    if (parser.isSet(keyPass)
        && !VaruPasswordSource::read(parser.value(keyPass),
            QStringLiteral("Key password for %1: ").arg(signing->config.alias),
            &signing->config.keyPassword, &why)) {
        *exit = usage(QStringLiteral("--%1: %2").arg(keyPass, why));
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
        ? VaruChannelList::parse(parser.value(QStringLiteral("channels")), channels, &badLine, &why)
        : VaruChannelList::readFile(file, channels, &badLine, &why);
    if (listed == VaruChannelList::CannotRead)
        *exit = usage(why);
    else if (listed == VaruChannelList::BadEncoding)
        *exit = usage(QStringLiteral("line %1 of %2 holds %3").arg(badLine).arg(file, why));
    else if (listed == VaruChannelList::BadChannel)
        *exit = usage(QStringLiteral("line %1 of the channel list: \"%2\" is not a channel a "
                                     "file name can carry: %3")
                          .arg(badLine)
                          .arg(varuEscaped(VaruChannelList::escaped(channels->value(0))), why));
    else if (listed == VaruChannelList::Empty)
        *exit = usage(QStringLiteral("the channel list is empty"));
    return listed == VaruChannelList::Ok;
}

bool VaruCli::carriersOf(
    const QCommandLineParser &parser, QList<VaruChannelCarrier> *carriers, int *exit)
{
    if (!parser.isSet(QStringLiteral("carrier"))) {
        *carriers = {VaruChannelCarrier::MetaData};
        return true;
    }
    QString bad;
    if (!VaruChannelCarriers::parse(parser.value(QStringLiteral("carrier")), carriers, &bad)) {
        *exit = usage(
            QStringLiteral("--carrier: \"%1\" is not one of %2, or is named twice")
                .arg(varuEscaped(bad), VaruChannelCarriers::names().join(QStringLiteral(", "))));
        return false;
    }
    return true;
}

QJsonArray VaruCli::carriersJson(const QList<VaruChannelCarrier> &carriers)
{
    QJsonArray names;
    for (VaruChannelCarrier carrier : carriers)
        names.append(VaruChannelCarriers::name(carrier));
    return names;
}

QJsonObject VaruCli::channelBlocksJson(const QStringList &formats, bool dropped)
{
    const QJsonArray none;
    const QJsonArray listed = QJsonArray::fromStringList(formats);
    return QJsonObject{{QStringLiteral("kept"), dropped ? none : listed},
        {QStringLiteral("dropped"), dropped ? listed : none}};
}

QJsonArray VaruCli::channelsFound(
    const VaruZipReader &zip, const QList<QPair<QString, QString>> &metaData, QStringList *lines)
{
    QJsonArray found;
    // A <meta-data> whose name says it holds a channel ("UMENG_CHANNEL", "CHANNEL").
    for (const auto &item : metaData) {
        if (!item.first.contains(QLatin1String("CHANNEL"), Qt::CaseInsensitive))
            continue;
        *lines << QStringLiteral("channel: meta-data %1 = %2")
                      .arg(varuEscaped(item.first), varuEscaped(item.second));
        found.append(QJsonObject{{QStringLiteral("carrier"), QStringLiteral("meta-data")},
            {QStringLiteral("name"), item.first}, {QStringLiteral("channel"), item.second}});
    }
    for (const VaruBlockChannelReader::Found &block : VaruBlockChannelReader::read(zip)) {
        const QString carrier = VaruChannelCarriers::name(block.format);
        QString line = QStringLiteral("channel: signing block (%1) channel = %2")
                           .arg(carrier, varuEscaped(block.values.channel));
        QStringList extraWords;
        QJsonObject extras;
        for (auto it = block.values.extras.cbegin(); it != block.values.extras.cend(); ++it) {
            extraWords << varuEscaped(it.key()) + QLatin1Char('=') + varuEscaped(it.value());
            extras.insert(it.key(), it.value());
        }
        if (!extraWords.isEmpty())
            line += QStringLiteral(", extra: ") + extraWords.join(QStringLiteral(", "));
        *lines << line;
        found.append(QJsonObject{{QStringLiteral("carrier"), carrier},
            {QStringLiteral("channel"), block.values.channel}, {QStringLiteral("extras"), extras}});
    }
    return found;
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

void VaruCli::failedWith(
    const QString &input, int code, const QString &status, const QString &reason)
{
    failed(input, code, reason.isEmpty() ? status : status + QStringLiteral(": ") + reason,
        QJsonObject{{QStringLiteral("reason"), reason}});
}

void VaruCli::failed(const QString &input, int code, const QString &reason, const QJsonObject &more)
{
    mAnyFailed = true;
    message(QStringLiteral("varu: %1: %2").arg(varuEscaped(input), reason));
    mResults.append(merged(QJsonObject{{QStringLiteral("input"), input},
                               {QStringLiteral("code"), code}, {QStringLiteral("error"), reason}},
        more));
}

bool VaruCli::clashing(
    const QStringList &inputs, const std::function<QString(const QString &)> &outputOf, int *exit)
{
    // Two inputs that would make one output are refused before anything is written: the
    // second would replace the first.
    QHash<QString, QString> inputOf;
    for (const QString &apk : inputs) {
        const QString output = outputOf(apk);
        const auto earlier = inputOf.constFind(output);
        if (earlier != inputOf.constEnd() && QFileInfo(*earlier) != QFileInfo(apk)) {
            *exit = usage(QStringLiteral("%1 and %2 would both be written to %3")
                              .arg(varuEscaped(*earlier), varuEscaped(apk), varuEscaped(output)));
            return true;
        }
        inputOf.insert(output, apk);
    }
    return false;
}

bool VaruCli::makeOutputDir(const QString &dir)
{
    if (QFileInfo::exists(dir))
        return QDir().mkpath(dir);
    mMadeOutputDir = QDir(dir).absolutePath();
    return QDir().mkpath(dir);
}

int VaruCli::finish()
{
    // A folder this run made for outputs that never came goes again.
    if (!mMadeOutputDir.isEmpty()
        && QDir(mMadeOutputDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        QDir().rmdir(mMadeOutputDir);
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
    parser.addOptions({{QStringLiteral("lineage"),
                           QStringLiteral("Signs after a key rotation: the signing certificate "
                                          "lineage (from varu rotate or apksigner rotate) that "
                                          "leads from --old-ks's key to --ks's. The old key "
                                          "signs v1 and v2, the new one v3 (or v3.1)."),
                           QStringLiteral("FILE")},
        {QStringLiteral("rotation-min-sdk-version"),
            QStringLiteral("With --lineage: the API level from which the new key is used, 28 by "
                           "default; 33 or more keeps the old key on v3 below it and signs v3.1 "
                           "with the new one."),
            QStringLiteral("N")}});
    addSigningOptions(
        parser, false, QStringLiteral("old-"), QStringLiteral("the lineage's first signer"));
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Signs each APK with v1, v2 and v3 into <name>_signed_zipalign.apk; "
                           "earlier signatures are dropped. Android reads v1 below API 24, v2 "
                           "from 24 to 27 and v3 from 28: --json's schemes are those the APK's "
                           "levels read, v1, v2 and v3 for a minSdkVersion up to 23, v2 and v3 "
                           "from 24, v3 alone from 28."),
            QStringLiteral("The APKs to sign."), &exit))
        return exit;
    Signing signing;
    if (!signingOf(parser, true, &signing, &exit))
        return exit;
    Rotation rotation;
    if (!rotationOf(parser, &rotation, &exit))
        return exit;
    const QString outputDir = outputDirOf(parser);
    if (clashing(
            parser.positionalArguments(),
            [&outputDir](const QString &apk) { return VaruSignTool::outputPath(apk, outputDir); },
            &exit))
        return exit;
    if (!makeOutputDir(outputDir))
        return usage(QStringLiteral("cannot make the folder %1").arg(outputDir));
    // After a rotation the keys and the lineage are read once and checked against each other.
    VaruSigningKey oldKey;
    VaruSigningKey newKey;
    VaruLineage lineage;
    QString rotationWhy;
    const VaruSignTool::Error rotationCode = rotation.enabled
        ? readRotation(signing, rotation, &oldKey, &newKey, &lineage, &rotationWhy)
        : VaruSignTool::Error::NoError;
    const VaruKeyRotation keyRotation{&newKey, lineage.attribute(), rotation.minSdk};
    for (const QString &apk : parser.positionalArguments()) {
        const QString output = VaruSignTool::outputPath(apk, outputDir);
        VaruFailureReason reason(QString(), rotationWhy);
        QStringList schemes;
        const VaruSignTool::Error code = !rotation.enabled
            ? VaruSignTool::signFile(apk, output, signing.config.keystore,
                signing.config.storePassword, signing.config.alias, signing.config.keyPassword,
                &reason, &schemes)
            : rotationCode != VaruSignTool::Error::NoError
            ? rotationCode
            : VaruSignTool::signWith(
                apk, output, oldKey, rotation.old.config.alias, &keyRotation, &reason, &schemes);
        if (code != VaruSignTool::Error::NoError) {
            failedWith(apk, static_cast<int>(code), signText(code), reason.english());
            continue;
        }
        message(QStringLiteral("signed %1").arg(varuEscaped(apk)));
        // The signer answers success only for an output it has verified; schemes are those
        // its levels read (an APK from API 28 on is verified by v3 alone).
        result(QJsonObject{{QStringLiteral("input"), apk}, {QStringLiteral("output"), output},
                   {QStringLiteral("code"), 0}, {QStringLiteral("verified"), true},
                   {QStringLiteral("schemes"), toJson(schemes)},
                   {QStringLiteral("problems"), QJsonArray()}},
            varuEscaped(output));
    }
    return finish();
}

bool VaruCli::rotationOf(const QCommandLineParser &parser, Rotation *rotation, int *exit)
{
    rotation->lineageFile = parser.value(QStringLiteral("lineage"));
    if (rotation->lineageFile.isEmpty()) {
        if (parser.isSet(QStringLiteral("old-ks"))
            || parser.isSet(QStringLiteral("rotation-min-sdk-version"))) {
            *exit = usage(
                QStringLiteral("--old-ks and --rotation-min-sdk-version go with --lineage"));
            return false;
        }
        return signingOf(parser, false, &rotation->old, exit, QStringLiteral("old-"));
    }
    if (parser.isSet(QStringLiteral("rotation-min-sdk-version"))) {
        bool ok = false;
        rotation->minSdk = parser.value(QStringLiteral("rotation-min-sdk-version")).toInt(&ok);
        if (!ok || rotation->minSdk < 1) {
            *exit = usage(QStringLiteral("--rotation-min-sdk-version takes an API level"));
            return false;
        }
        rotation->minSdk = qMax(rotation->minSdk, kV3MinSdk);
    }
    if (!signingOf(parser, true, &rotation->old, exit, QStringLiteral("old-")))
        return false;
    rotation->enabled = true;
    return true;
}

VaruSignTool::Error VaruCli::readRotation(const Signing &signing, const Rotation &rotation,
    VaruSigningKey *oldKey, VaruSigningKey *newKey, VaruLineage *lineage, QString *why)
{
    for (const auto &one : {qMakePair(&rotation.old, oldKey), qMakePair(&signing, newKey)}) {
        const int read
            = VaruKeystore::readKey(one.first->config.keystore, one.first->config.storePassword,
                one.first->config.alias, one.first->config.keyPassword, one.second);
        if (read != VaruKeystore::Ok) {
            *why = QStringLiteral("%1: %2").arg(
                one.first->config.keystore, VaruKeystore::reason(read));
            return read == VaruKeystore::WrongStorePassword
                    || read == VaruKeystore::WrongKeyPassword
                ? VaruSignTool::Error::WrongPassword
                : VaruSignTool::Error::SignFailed;
        }
    }
    if (lineage->load(rotation.lineageFile, why) != VaruLineage::Ok)
        return VaruSignTool::Error::SignFailed;
    if (lineage->nodes().first().certificate != oldKey->certificates().value(0)) {
        *why = QStringLiteral("the lineage %1 does not start with the certificate of --old-ks")
                   .arg(rotation.lineageFile);
        return VaruSignTool::Error::SignFailed;
    }
    if (lineage->nodes().last().certificate != newKey->certificates().value(0)) {
        *why = QStringLiteral("the lineage %1 does not end with the certificate of --ks")
                   .arg(rotation.lineageFile);
        return VaruSignTool::Error::SignFailed;
    }
    return VaruSignTool::Error::NoError;
}

int VaruCli::runRotate()
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("out"),
                           QStringLiteral("The lineage file to write (never an existing one)."),
                           QStringLiteral("FILE")},
        {QStringLiteral("in"),
            QStringLiteral("A lineage to extend; its newest signer must be --old-ks's key."),
            QStringLiteral("FILE")}});
    addSigningOptions(parser, true, QStringLiteral("old-"), QStringLiteral("the key rotated from"));
    addSigningOptions(parser, true, QString(), QStringLiteral("the key rotated to"));
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Makes a signing certificate lineage: a proof, signed by the old key, "
                           "that the new key takes over from it. Other signing tools read the "
                           "file, and varu sign --lineage signs with it."),
            QString(), &exit))
        return exit;
    const QString out = parser.value(QStringLiteral("out"));
    if (out.isEmpty())
        return usage(QStringLiteral("rotate needs --out"));
    if (QFileInfo::exists(out))
        return usage(QStringLiteral("%1 exists already; give a new file to --out").arg(out));
    Signing oldSigning;
    Signing newSigning;
    if (!signingOf(parser, true, &oldSigning, &exit, QStringLiteral("old-"))
        || !signingOf(parser, true, &newSigning, &exit))
        return exit;
    VaruSigningKey oldKey;
    VaruSigningKey newKey;
    for (const auto &one : {qMakePair(&oldSigning, &oldKey), qMakePair(&newSigning, &newKey)}) {
        const int read
            = VaruKeystore::readKey(one.first->config.keystore, one.first->config.storePassword,
                one.first->config.alias, one.first->config.keyPassword, one.second);
        if (read != VaruKeystore::Ok) {
            failed(one.first->config.keystore, read, VaruKeystore::reason(read));
            return finish();
        }
    }
    VaruLineage lineage;
    QString why;
    const QString in = parser.value(QStringLiteral("in"));
    if (!in.isEmpty()) {
        const VaruLineage::Result read = lineage.load(in, &why);
        if (read != VaruLineage::Ok) {
            failed(in, read, why);
            return finish();
        }
    }
    if (!lineage.rotate(oldKey.certificates().value(0), oldKey.key(),
            newKey.certificates().value(0), newKey.key(), &why)) {
        failed(out, -1, why);
        return finish();
    }
    // Whole or not at all: a full disk or a kill leaves no file to block the next try.
    if (VaruNewFile::write(out, lineage.file(), 0666, &why) != VaruNewFile::Result::Ok) {
        failed(out, -1, why);
        return finish();
    }
    message(QStringLiteral("wrote the lineage %1 (%2 signers)")
                .arg(varuEscaped(out))
                .arg(lineage.nodes().size()));
    result(QJsonObject{{QStringLiteral("output"), out}, {QStringLiteral("code"), 0},
               {QStringLiteral("signers"), lineage.nodes().size()}},
        varuEscaped(out));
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
            QStringLiteral("A file with one channel per line (or \"a;b;c;\"); # starts a "
                           "comment, blank lines are skipped."),
            QStringLiteral("FILE")},
        {QStringLiteral("out"),
            QStringLiteral("Where the channel APKs go (the current folder when absent)."),
            QStringLiteral("DIR")},
        {QStringLiteral("jobs"),
            QStringLiteral("How many APKs are written at once (one per core when absent)."),
            QStringLiteral("N")},
        {QStringLiteral("carrier"),
            QStringLiteral("Where the channel goes, comma-separated: meta-data (the default), "
                           "block-json, block-text, block-kv (entries of the APK Signing Block; "
                           "the APK must be signed with v2 or newer, or signed by this run)."),
            QStringLiteral("LIST")},
        {QStringLiteral("drop-channel-blocks"),
            QStringLiteral("Leave out the signing-block channel entries the APK carries (by "
                           "default they are kept).")},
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
    QList<VaruChannelCarrier> carriers;
    if (!carriersOf(parser, &carriers, &exit))
        return exit;
    const QString key = parser.value(QStringLiteral("name"));
    if (key.isEmpty() && carriers.contains(VaruChannelCarrier::MetaData))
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
    if (!makeOutputDir(outputDir))
        return usage(QStringLiteral("cannot make the folder %1").arg(outputDir));
    if (channels.isEmpty()) {
        message(QStringLiteral("varu: this shard has no channels"));
        return finish();
    }

    VaruPackTool tool;
    tool.setWorkerCount(jobs);
    tool.setCarriers(carriers);
    tool.setDropChannelBlocks(parser.isSet(QStringLiteral("drop-channel-blocks")));
    QEventLoop loop;
    VaruPackTool::Error code = VaruPackTool::Error::NoError;
    auto done = [&](const QString &, const QString &, VaruPackTool::Error result, const QString &) {
        code = result;
        loop.quit();
    };
    QObject::connect(&tool, &VaruPackTool::sigApkPackCallback, &loop, done);
    QObject::connect(&tool, &VaruPackTool::sigApkPackSignCallback, &loop, done);
    QObject::connect(&tool, &VaruPackTool::sigApkPackProgress, &loop,
        [this](int made, int total) { progress(made, total); });
    const VaruPackTool::Error started = tool.pack(apk, key, channels, outputDir,
        signing.enabled ? std::optional<VaruSigningConfig>(signing.config) : std::nullopt);
    if (started == VaruPackTool::Error::NoError)
        loop.exec();
    else
        code = started;
    // Every channel APK written whole is listed, after a failure too; the signed ones were
    // verified as Android verifies them before they took their names.
    const bool verified
        = signing.enabled || carriers != QList<VaruChannelCarrier>{VaruChannelCarrier::MetaData};
    const QJsonObject blocks = channelBlocksJson(
        tool.existingChannelBlocks(), parser.isSet(QStringLiteral("drop-channel-blocks")));
    for (const VaruPackTool::Output &made : tool.writtenOutputs())
        result(QJsonObject{{QStringLiteral("input"), apk},
                   {QStringLiteral("channel"), made.channel}, {QStringLiteral("output"), made.file},
                   {QStringLiteral("code"), 0}, {QStringLiteral("verified"), verified},
                   {QStringLiteral("schemes"), QJsonArray::fromStringList(made.schemes)},
                   {QStringLiteral("carriers"), carriersJson(carriers)},
                   {QStringLiteral("channelBlocks"), blocks},
                   {QStringLiteral("problems"), QJsonArray()}},
            made.channel + QLatin1Char('\t') + varuEscaped(made.file));
    if (code != VaruPackTool::Error::NoError) {
        failedWith(apk, static_cast<int>(code), packText(code), tool.reason().english());
        return finish();
    }
    if (!tool.noticeEnglish().isEmpty())
        message(QStringLiteral("varu: %1: %2").arg(varuEscaped(apk), tool.noticeEnglish()));
    message(QStringLiteral("packed %1 channel APKs of %2")
                .arg(tool.channelOutputs().size())
                .arg(varuEscaped(apk)));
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
        // Mapped as verify maps it: a file shortened while it is read is said, not a signal.
        VaruMappedFile file;
        QString why;
        const VaruMappedFile::Result opened = file.open(apk, &why);
        if (opened != VaruMappedFile::Ok && opened != VaruMappedFile::Empty) {
            failed(apk, VaruApkVerifier::CannotRead, varuEscaped(why));
            continue;
        }
        VaruZipReader zip;
        QByteArray manifest;
        VaruManifestInfo info;
        VaruManifestEntry::Result taken = VaruManifestEntry::Result::Missing;
        if (opened == VaruMappedFile::Empty
            || zip.open(VaruByteView(file.data(), file.size())) != VaruZipReader::Ok)
            why = opened == VaruMappedFile::Empty ? QStringLiteral("the file is empty")
                                                  : zip.failureText();
        else if ((taken = VaruManifestEntry::read(zip, &manifest)) != VaruManifestEntry::Result::Ok)
            why = VaruManifestEntry::text(taken, zip);
        else if (!VaruManifestInfo::read(manifest, &info))
            why = QStringLiteral("AndroidManifest.xml is not a compiled manifest");
        else
            why.clear();
        VaruApkVerifier::Report report;
        if (why.isEmpty())
            VaruApkVerifier::verify(zip, &report);
        if (file.changed()) {
            failed(apk, VaruApkVerifier::CannotRead,
                QStringLiteral("the file changed while it was read"));
            continue;
        }
        if (!why.isEmpty()) {
            failed(apk, VaruApkVerifier::NotAnApk,
                QStringLiteral("not an APK: %1").arg(varuEscaped(why)));
            continue;
        }
        QJsonObject metaData;
        QStringList lines{QStringLiteral("file: %1").arg(varuEscaped(apk)),
            QStringLiteral("package: %1").arg(info.packageName),
            QStringLiteral("versionCode: %1").arg(info.versionCode),
            QStringLiteral("versionName: %1").arg(info.versionName),
            QStringLiteral("minSdkVersion: %1").arg(info.minSdk),
            QStringLiteral("targetSdkVersion: %1").arg(info.targetSdk)};
        for (const auto &item : info.metaData) {
            metaData.insert(item.first, item.second);
            lines << QStringLiteral("meta-data: %1=%2").arg(item.first, item.second);
        }
        // What the APK carries, and what its levels read when that is less: an APK from
        // API 30 carries v1 and v2 for older tools, yet Android reads only v3 on its levels.
        lines << QStringLiteral("schemes: %1").arg(report.carried.join(QLatin1Char(' ')));
        if (report.schemes() != report.carried)
            lines << QStringLiteral("schemes read on API %1: %2")
                         .arg(report.levels.text(), report.schemes().join(QLatin1Char(' ')));
        QJsonObject signers;
        const QList<QPair<QString, QStringList>> schemes{{QStringLiteral("v1"), report.v1Signers},
            {QStringLiteral("v2"), report.v2Signers}, {QStringLiteral("v3"), report.v3Signers},
            {QStringLiteral("v3.1"), report.v31Signers}};
        for (const auto &scheme : schemes) {
            for (const QString &digest : scheme.second)
                lines << QStringLiteral("signer %1: %2").arg(scheme.first, digest);
            if (!scheme.second.isEmpty() || scheme.first != QLatin1String("v3.1"))
                signers.insert(scheme.first, toJson(scheme.second));
        }
        for (int i = 0; i < report.lineage.size(); ++i)
            lines << QStringLiteral("lineage %1: %2").arg(i + 1).arg(report.lineage[i]);
        const QJsonArray channels = channelsFound(zip, info.metaData, &lines);
        QJsonArray byLevels;
        for (const auto &seen : report.signerByLevels) {
            lines << QStringLiteral("API %1 sees: %2").arg(seen.first.text(), seen.second);
            byLevels.append(QJsonObject{{QStringLiteral("levels"), levelsJson(seen.first)},
                {QStringLiteral("signer"), seen.second}});
        }
        result(QJsonObject{{QStringLiteral("input"), apk}, {QStringLiteral("code"), 0},
                   {QStringLiteral("package"), info.packageName},
                   {QStringLiteral("versionCode"), info.versionCode},
                   {QStringLiteral("versionName"), info.versionName},
                   {QStringLiteral("minSdkVersion"), info.minSdk},
                   {QStringLiteral("targetSdkVersion"), info.targetSdk},
                   {QStringLiteral("metaData"), metaData}, {QStringLiteral("channels"), channels},
                   {QStringLiteral("schemes"), toJson(report.schemes())},
                   {QStringLiteral("carried"), toJson(report.carried)},
                   {QStringLiteral("signers"), signers},
                   {QStringLiteral("lineage"), toJson(report.lineage)},
                   {QStringLiteral("signerByLevels"), byLevels}},
            lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    return finish();
}

int VaruCli::runVerify()
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("min-sdk-version"),
                           QStringLiteral("The lowest API level to verify for (the APK's "
                                          "minSdkVersion when absent)."),
                           QStringLiteral("N")},
        {QStringLiteral("max-sdk-version"),
            QStringLiteral("The highest API level to verify for (every level when absent)."),
            QStringLiteral("M")}});
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Checks each APK's signatures as Android does on every API level from "
                           "--min-sdk-version to --max-sdk-version: v1 where no newer scheme is "
                           "read, v2 from 24, v3 from 28, v3.1 from its rotation level, and the "
                           "policies Android applies on install. Fails for an APK that does not "
                           "verify on some level, saying on which and why."),
            QStringLiteral("The APKs to verify."), &exit))
        return exit;
    VaruApkVerifier::Options options;
    for (const QString &name :
        {QStringLiteral("min-sdk-version"), QStringLiteral("max-sdk-version")}) {
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const int level = parser.value(name).toInt(&ok);
        if (!ok || level < 1)
            return usage(QStringLiteral("--%1 takes an API level (1 or more)").arg(name));
        (name.startsWith(QLatin1String("min")) ? options.minSdk : options.maxSdk) = level;
    }
    if (options.minSdk > 0 && options.minSdk > options.maxSdk)
        return usage(QStringLiteral("--min-sdk-version is above --max-sdk-version"));
    for (const QString &apk : parser.positionalArguments()) {
        VaruApkVerifier::Report report;
        const int code = VaruApkVerifier::verify(apk, &report, options);
        const QJsonObject levels = levelsJson(report.levels);
        const QJsonObject more{{QStringLiteral("verified"), false},
            {QStringLiteral("levels"), levels},
            {QStringLiteral("schemes"), toJson(report.schemes())},
            {QStringLiteral("problems"), problemsJson(report.problems)}};
        if (code == VaruApkVerifier::CannotRead || code == VaruApkVerifier::NotAnApk) {
            // A file that cannot be read, or is no ZIP archive, has no signatures to speak of.
            const QString why = varuEscaped(report.problems.list().value(0).detail);
            failed(apk, code,
                code == VaruApkVerifier::NotAnApk ? QStringLiteral("not an APK: %1").arg(why) : why,
                more);
            continue;
        }
        if (code != VaruApkVerifier::Verified) {
            QStringList lines{VaruApkVerifier::resultText(code)};
            if (code == VaruApkVerifier::Broken)
                lines.first()
                    += QStringLiteral(" on API ") + failingLevels(report.problems, report.levels);
            for (const VaruApkProblem &problem : report.problems.list())
                lines << QStringLiteral("  %1 (API %2) [%3]")
                             .arg(problem.text(), problem.levels.text(), problem.nameText());
            failed(apk, code, lines.join(QLatin1Char('\n')), more);
            continue;
        }
        result(QJsonObject{{QStringLiteral("input"), apk}, {QStringLiteral("code"), 0},
                   {QStringLiteral("verified"), true}, {QStringLiteral("levels"), levels},
                   {QStringLiteral("schemes"), toJson(report.schemes())},
                   {QStringLiteral("problems"), QJsonArray()}},
            QStringLiteral("%1: verified (%2) on API %3")
                .arg(varuEscaped(apk), report.schemes().join(QStringLiteral(", ")),
                    report.levels.text()));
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
            QStringLiteral("A file with one channel per line to pack."), QStringLiteral("FILE")},
        {QStringLiteral("service"),
            QStringLiteral("The hardening service's address (http:// or https://, a host and "
                           "port): a private deployment. VARU_SERVICE_URL names it too; the "
                           "built-in address when neither does."),
            QStringLiteral("URL")},
        {QStringLiteral("ca-file"),
            QStringLiteral("CA certificates (PEM or DER) trusted for the service beside the "
                           "system's: a private deployment's own CA."),
            QStringLiteral("FILE")}});
    addSigningOptions(parser, false);
    int exit = Success;
    if (!parse(parser,
            QStringLiteral("Uploads each APK to the hardening service, waits for it to be "
                           "hardened, downloads it and signs or packs it as asked. The session "
                           "is read from the environment: VARU_UIN and VARU_SKEY."),
            QStringLiteral("The APKs to harden."), &exit))
        return exit;
    // --service, else VARU_SERVICE_URL: an address given that cannot be used is said, not
    // passed over for the built-in one.
    const bool serviceGiven = parser.isSet(QStringLiteral("service"));
    if (serviceGiven || qEnvironmentVariableIsSet("VARU_SERVICE_URL")) {
        QString base;
        QString why;
        if (!checkServiceAddress(serviceGiven ? parser.value(QStringLiteral("service"))
                                              : qEnvironmentVariable("VARU_SERVICE_URL"),
                &base, &why))
            return usage(QStringLiteral("%1: %2").arg(
                serviceGiven ? QStringLiteral("--service") : QStringLiteral("VARU_SERVICE_URL"),
                why));
        setServiceBaseUrl(base);
    }
    if (parser.isSet(QStringLiteral("ca-file"))) {
        QString why;
        if (!VaruTlsTrust::useCaFile(parser.value(QStringLiteral("ca-file")), &why))
            return usage(QStringLiteral("--ca-file: %1").arg(why));
    }
    VaruHardenRun::Options options;
    options.uin = qEnvironmentVariable("VARU_UIN");
    options.skey = qEnvironmentVariable("VARU_SKEY");
    if (!VaruUserModel::isValidUin(options.uin) || options.skey.isEmpty())
        return usage(QStringLiteral("set VARU_UIN and VARU_SKEY to the session of your account"));
    const bool channelsGiven
        = parser.isSet(QStringLiteral("channels")) || parser.isSet(QStringLiteral("channels-file"));
    if (channelsGiven != parser.isSet(QStringLiteral("name")))
        return usage(QStringLiteral("packing needs --name and the channels"));
    VaruPostSteps &steps = options.steps;
    if (channelsGiven) {
        QStringList channels;
        if (!channelsOf(parser, &channels, &exit))
            return exit;
        steps.autoPack = true;
        steps.androidName = parser.value(QStringLiteral("name"));
        steps.packParams = VaruChannelList::join(channels);
    }
    Signing signing;
    if (!signingOf(parser, false, &signing, &exit))
        return exit;
    steps.autoSign = signing.enabled;
    steps.signing = signing.config;
    steps.outputDir = outputDirOf(parser);
    // An output is named after its input's file name.
    if (clashing(
            parser.positionalArguments(),
            [](const QString &apk) { return QFileInfo(apk).fileName(); }, &exit))
        return exit;
    if (!makeOutputDir(steps.outputDir))
        return usage(QStringLiteral("cannot make the folder %1").arg(steps.outputDir));

    int stoppedBy = 0;
    const QList<VaruHardenRun::Outcome> outcomes = VaruHardenRun::run(
        parser.positionalArguments(), options, [this](const QString &text) { message(text); },
        &stoppedBy);
    for (const VaruHardenRun::Outcome &outcome : outcomes) {
        if (!outcome.ok) {
            // A step that failed names itself, the client's code and why.
            const VaruTaskFailure &failure = outcome.failure;
            if (failure.code != 0 && stoppedBy == 0)
                failed(outcome.input, failure.code, failure.english(),
                    QJsonObject{{QStringLiteral("step"), failure.step},
                        {QStringLiteral("reason"), failure.reason.english()}});
            else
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
                varuEscaped(output));
    }
    const int status = finish();
    // Stopped by a signal: the status a shell expects of it.
    return stoppedBy != 0 ? 128 + stoppedBy : status;
}
