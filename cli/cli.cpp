/*
 * Dispatches the command line to a command and gives every command the shared parsing, signing
 * options, reporting and exit code. run() picks a command from the table by its first argument, or
 * its first two for a group, and calls that command's function with this object. That function
 * calls parse(), which sets JSON mode and folder-lock waiting, then reads its options through
 * helpers such as signingOf() and channelsOf(), records each input with result() or failed(), and
 * returns finish(). Results gather in mResults and mAnyFailed; finish() prints them as one JSON
 * document in JSON mode and turns mAnyFailed into the exit code.
 */
#include "cli.h"

#include "apk/io/folderlock.h"
#include "apk/keystore/passwordrule.h"
#include "apk/verify/apkproblem.h"
#include "auditcommand.h"
#include "clijson.h"
#include "diffcommand.h"
#include "hardencommand.h"
#include "inspectcommand.h"
#include "keystorecommand.h"
#include "packcommand.h"
#include "passwordsource.h"
#include "rotatecommand.h"
#include "signcommand.h"
#include "tools/channellist.h"
#include "verifycommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace {

// A switch given alone is on; as apksigner spells it, it may also be followed by true or false
// ("--alignment-preserved false"). Both become "--name=true|false" for the parser.
QStringList switchesSpelledOut(const QStringList &arguments, const QString &name)
{
    // Only an argument exactly equal to "--name" is rewritten; "--name=x" passes unchanged. For
    // example, ["a.apk", "--alignment-preserved", "FALSE", "b.apk"] becomes ["a.apk",
    // "--alignment-preserved=false", "b.apk"]. ["--alignment-preserved", "b.apk"] becomes
    // ["--alignment-preserved=true", "b.apk"], keeping b.apk as an input.
    const QString option = QStringLiteral("--") + name;
    QStringList spelled;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != option) {
            spelled << arguments[i];
            continue;
        }
        // value() gives an empty string past the end, so a switch given last becomes "=true". The
        // next argument is consumed only when it is true or false.
        const QString next = arguments.value(i + 1).toLower();
        if (next == QLatin1String("true") || next == QLatin1String("false")) {
            spelled << option + QLatin1Char('=') + next;
            ++i;
        } else {
            spelled << option + QStringLiteral("=true");
        }
    }
    return spelled;
}

// The commands, in the order the usage lists them. A name of two words is a command of a
// group: "varu keystore create".
struct Command {
    const char *name;
    const char *summary;
    int (*run)(VaruCli &cli);
};

// The table order is also lookup order. An exact name match is taken before any group is looked
// at, so a single command sharing a group's first word would hide that group.
const Command kCommands[] = {
    {"sign", "sign APKs with v1, v2 and v3", &VaruSignCommand::run},
    {"pack", "make one APK per channel", &VaruPackCommand::run},
    {"inspect", "show an APK's package, version, meta-data and signers", &VaruInspectCommand::run},
    {"verify", "check an APK's v1, v2 and v3 signatures", &VaruVerifyCommand::run},
    {"diff", "show what differs between two APKs", &VaruDiffCommand::run},
    {"audit", "hold a release to the release rules against the previous one",
        &VaruAuditCommand::run},
    {"harden", "harden APKs through the service, then sign or pack them", &VaruHardenCommand::run},
    {"rotate", "make a signing certificate lineage for a new key", &VaruRotateCommand::run},
    {"keystore create", "make a new keystore with one key and its certificate",
        &VaruKeystoreCommand::run},
};

QByteArray usageText()
{
    // Summaries start in column 11 (two spaces of indent plus nine). "sign" (4) is padded with 5
    // spaces. "keystore create" (15) is too long, so its summary goes on the next line after 11
    // spaces.
    constexpr int kNameWidth = 9;
    QByteArray text = "Usage: varu <command> [options]\n\nCommands:\n";
    for (const Command &command : kCommands) {
        const QByteArray name(command.name);
        text += "  " + name;
        // A name too long for its column puts the summary on a line of its own.
        text += name.size() < kNameWidth ? QByteArray(kNameWidth - name.size(), ' ')
                                         : "\n" + QByteArray(2 + kNameWidth, ' ');
        text += QByteArray(command.summary) + '\n';
    }
    return text + "\n'varu <command> --help' describes a command.\n";
}

} // namespace

int VaruCli::run()
{
    // mArguments[1] is the first argument after the program. value() gives an empty string when
    // there is none.
    const QString first = mArguments.value(1);
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        printf("varu %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return Success;
    }
    // No argument at all prints the usage to stderr and is a usage error. An explicit --help
    // prints the same text to stdout and succeeds.
    if (first.isEmpty() || first == QLatin1String("--help") || first == QLatin1String("-h")) {
        fputs(usageText().constData(), first.isEmpty() ? stderr : stdout);
        return first.isEmpty() ? UsageError : Success;
    }
    // Set before dispatch, so usage() and the JSON documents name the command.
    mCommand = first;
    QStringList group; // the commands of a group named first
    // For "keystore", no name matches exactly, but "keystore create" starts with it, so group
    // becomes ["create"].
    for (const Command &command : kCommands) {
        const QString name = QString::fromLatin1(command.name);
        if (name == first)
            return command.run(*this);
        if (name.section(QLatin1Char(' '), 0, 0) == first)
            group << name.section(QLatin1Char(' '), 1);
    }
    if (!group.isEmpty()) {
        // On a match, the subcommand is removed from index 2. The command's parse() then removes
        // index 1 and sees the same layout as after a one-word command.
        const QString sub = mArguments.value(2);
        if (group.contains(sub)) {
            mCommand = first + QLatin1Char(' ') + sub;
            mArguments.removeAt(2);
            for (const Command &command : kCommands)
                if (QLatin1String(command.name) == mCommand)
                    return command.run(*this);
        }
        if (sub == QLatin1String("--help") || sub == QLatin1String("-h")) {
            for (const QString &name : group)
                printf("Usage: varu %s %s [options]\n\n'varu %s %s --help' describes it.\n",
                    qPrintable(first), qPrintable(name), qPrintable(first), qPrintable(name));
            return Success;
        }
        const QString names = group.join(QStringLiteral(", "));
        // "varu keystore" or "varu keystore --json" gives "keystore needs a command: create".
        // "varu keystore foo" names foo as unknown and lists create.
        return usage(sub.isEmpty() || sub.startsWith(QLatin1Char('-'))
                ? QStringLiteral("%1 needs a command: %2").arg(first, names)
                : QStringLiteral("unknown %1 command \"%2\"; there is: %3").arg(first, sub, names));
    }
    // Cleared so the hint reads "Try 'varu --help'." rather than naming an unknown command.
    mCommand.clear();
    return usage(QStringLiteral("unknown command \"%1\"").arg(first));
}

bool VaruCli::parse(QCommandLineParser &parser, const QString &summary, const QString &inputs,
    int *exit, Writes writes)
{
    // Returns false whenever the command must stop, with *exit set: UsageError for a parse error
    // or a wrong input count, Success after --help. Options are registered from here on and parsed
    // below, so a command adds its own before calling.
    parser.setApplicationDescription(summary);
    if (!inputs.isEmpty())
        parser.addPositionalArgument(QStringLiteral("APK"), inputs, QStringLiteral("APK..."));
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print one JSON document.")});
    if (writes == Writes::IntoFolder)
        parser.addOption({QStringLiteral("no-wait"),
            QStringLiteral("Fail at once when another run writes into the output folder "
                           "(by default this run waits for it).")});
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    // Index 0, the program, stays, as QCommandLineParser::parse takes the first element as the
    // application name.
    QStringList arguments = mArguments;
    arguments.removeAt(1); // the command
    // The option is declared with a value, so without this rewrite a lone switch would take the
    // next APK as its value.
    arguments = switchesSpelledOut(arguments, QStringLiteral("alignment-preserved"));
    if (!parser.parse(arguments)) {
        *exit = usage(parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        // The first line of Qt's help text is its own usage line; it is dropped for one that names
        // the command.
        printf("Usage: varu %s [options]%s\n\n%s\n", qPrintable(mCommand),
            inputs.isEmpty() ? "" : " APK...",
            qPrintable(parser.helpText().section(QLatin1Char('\n'), 1)));
        *exit = Success;
        return false;
    }
    mJson = parser.isSet(QStringLiteral("json"));
    if (writes == Writes::IntoFolder)
        VaruFolderLock::setWaiting(
            !parser.isSet(QStringLiteral("no-wait")), [this](const QString &folder) {
                message(QStringLiteral("varu: waiting for another run writing into %1")
                            .arg(varuEscaped(folder)));
            });
    // A command that takes inputs needs at least one APK; a command that takes none refuses any.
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
    // The prefix yields a second, separately named set: prefix "x-" gives --x-ks,
    // --x-ks-key-alias, --x-ks-pass and --x-key-pass. whose only fills in the keystore's help
    // text.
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

void VaruCli::addKeySourceOptions(QCommandLineParser &parser, bool v4)
{
    // keySourceOf and signingOf read these flags later, so this must run on the same object before
    // they do.
    mKeySources = true;
    mV4 = v4;
    parser.addOptions({{QStringLiteral("key"),
                           QStringLiteral("A PKCS#8 private key file (DER or PEM, encrypted or "
                                          "not: its password with --key-pass) in place of --ks."),
                           QStringLiteral("FILE")},
        {QStringLiteral("cert"),
            QStringLiteral("The X.509 certificate of --key (PEM or DER, a chain allowed), or of "
                           "--pkcs11-key when the token holds none."),
            QStringLiteral("FILE")},
        {QStringLiteral("pkcs11-module"),
            QStringLiteral("The PKCS#11 module of the hardware token or HSM that holds "
                           "--pkcs11-key, e.g. /usr/lib/softhsm/libsofthsm2.so."),
            QStringLiteral("FILE")},
        {QStringLiteral("pkcs11-key"),
            QStringLiteral("The token's private key as an RFC 7512 URI "
                           "('pkcs11:token=release;object=release') in place of --ks; the PIN "
                           "with --ks-pass. The key never leaves the token: it makes every "
                           "signature."),
            QStringLiteral("URI")}});
    const QStringList schemes = {QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3")};
    for (const QString &scheme : schemes)
        parser.addOption({scheme + QStringLiteral("-signing-enabled"),
            QStringLiteral("true or false: whether to sign with %1 (true by default). A set that "
                           "leaves some API level of the APK without a scheme it reads is "
                           "refused before signing.")
                .arg(scheme),
            QStringLiteral("BOOL")});
    if (v4)
        parser.addOption({QStringLiteral("v4-signing-enabled"),
            QStringLiteral("true or false: whether to write the v4 signature file "
                           "<output>.idsig beside each output (false by default)."),
            QStringLiteral("BOOL")});
    parser.addOption({QStringLiteral("alignment-preserved"),
        QStringLiteral("Keep every entry's data offset alignment as the input has it instead of "
                       "aligning stored entries anew (4 bytes, 16 KiB for native libraries). "
                       "Alone or followed by true or false (false by default)."),
        QStringLiteral("BOOL")});
}

bool VaruCli::keySourceOf(
    const QCommandLineParser &parser, bool required, Signing *signing, int *exit)
{
    VaruSigningConfig &config = signing->config;
    QStringList flags = {QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3")};
    if (mV4)
        flags << QStringLiteral("v4");
    // anyScheme begins true when --alignment-preserved was set. After switchesSpelledOut its value
    // is "true" or "false" unless given as "--alignment-preserved=x", which is refused here.
    bool anyScheme = parser.isSet(QStringLiteral("alignment-preserved"));
    const QString kept = parser.value(QStringLiteral("alignment-preserved")).toLower();
    if (anyScheme && kept != QLatin1String("true") && kept != QLatin1String("false")) {
        *exit = usage(QStringLiteral("--alignment-preserved takes true or false, not \"%1\"")
                          .arg(varuEscaped(parser.value(QStringLiteral("alignment-preserved")))));
        return false;
    }
    for (const QString &flag : flags) {
        const QString name = flag + QStringLiteral("-signing-enabled");
        if (!parser.isSet(name))
            continue;
        anyScheme = true;
        const QString value = parser.value(name).toLower();
        if (value != QLatin1String("true") && value != QLatin1String("false")) {
            *exit = usage(QStringLiteral("--%1 takes true or false, not \"%2\"")
                              .arg(name, varuEscaped(parser.value(name))));
            return false;
        }
        // Only schemes given on the command line change config.options; the others keep the
        // config's defaults.
        const bool on = value == QLatin1String("true");
        if (flag == QLatin1String("v1"))
            config.options.v1 = on;
        else if (flag == QLatin1String("v2"))
            config.options.v2 = on;
        else if (flag == QLatin1String("v3"))
            config.options.v3 = on;
        else
            config.options.v4 = on;
    }
    // When the option is absent, kept is empty, so alignment is not preserved.
    config.options.keepAlignment = kept == QLatin1String("true");
    const bool keyFile = parser.isSet(QStringLiteral("key"));
    const bool token = parser.isSet(QStringLiteral("pkcs11-key"));
    const bool keystore = parser.isSet(QStringLiteral("ks"));
    // Two or three of the sources together are refused; the bools count as 0 or 1.
    if (int(keyFile) + int(token) + int(keystore) > 1) {
        *exit = usage(QStringLiteral("give one key source: --ks, --key or --pkcs11-key"));
        return false;
    }
    // With neither --key nor --pkcs11-key, this returns true with signing still disabled after the
    // checks below, leaving any keystore to signingOf. Scheme or alignment options with no key at
    // all are refused only when signing is optional.
    if (!keyFile && !token) {
        if (parser.isSet(QStringLiteral("cert")) || parser.isSet(QStringLiteral("pkcs11-module"))) {
            *exit = usage(QStringLiteral("--cert goes with --key or --pkcs11-key, "
                                         "--pkcs11-module with --pkcs11-key"));
            return false;
        }
        if (anyScheme && !keystore && !required) {
            *exit = usage(QStringLiteral("scheme and alignment options need a key: --ks, --key "
                                         "or --pkcs11-key"));
            return false;
        }
        return true;
    }
    // The alias only names an entry in a keystore; a key file or token has none.
    if (parser.isSet(QStringLiteral("ks-key-alias"))) {
        *exit = usage(QStringLiteral("--ks-key-alias goes with --ks"));
        return false;
    }
    QString why;
    if (keyFile) {
        config.keyFile = parser.value(QStringLiteral("key"));
        config.certificateFile = parser.value(QStringLiteral("cert"));
        if (config.certificateFile.isEmpty()) {
            *exit = usage(QStringLiteral("--key needs its certificate: --cert"));
            return false;
        }
        // The key file's password is read only when --key-pass is given; otherwise
        // config.keyPassword is left as it is.
        if (parser.isSet(QStringLiteral("key-pass"))
            && !VaruPasswordSource::read(parser.value(QStringLiteral("key-pass")),
                QStringLiteral("Password of %1: ").arg(config.keyFile), &config.keyPassword,
                &why)) {
            *exit = usage(QStringLiteral("--key-pass: %1").arg(why));
            return false;
        }
    } else {
        // The certificate is optional for a token, but the module is not. The PIN is read from
        // --ks-pass even when that option is absent, with a prompt naming the key's URI.
        config.pkcs11Key = parser.value(QStringLiteral("pkcs11-key"));
        config.pkcs11Module = parser.value(QStringLiteral("pkcs11-module"));
        config.certificateFile = parser.value(QStringLiteral("cert"));
        if (config.pkcs11Module.isEmpty()) {
            *exit = usage(QStringLiteral("--pkcs11-key needs the token's module: --pkcs11-module"));
            return false;
        }
        if (!VaruPasswordSource::read(parser.value(QStringLiteral("ks-pass")),
                QStringLiteral("PIN of %1: ").arg(config.pkcs11Key), &config.storePassword, &why)) {
            *exit = usage(QStringLiteral("--ks-pass: %1").arg(why));
            return false;
        }
    }
    signing->enabled = true;
    return true;
}

bool VaruCli::signingOf(const QCommandLineParser &parser, bool required, Signing *signing,
    int *exit, const QString &prefix)
{
    // Only the unprefixed set can use --key or --pkcs11-key. When keySourceOf leaves signing
    // disabled, the keystore options below decide.
    if (prefix.isEmpty() && mKeySources) {
        if (!keySourceOf(parser, required, signing, exit))
            return false;
        if (signing->enabled)
            return true;
    }
    const QString ks = prefix + QStringLiteral("ks");
    const QString alias = prefix + QStringLiteral("ks-key-alias");
    const QString ksPass = prefix + QStringLiteral("ks-pass");
    const QString keyPass = prefix + QStringLiteral("key-pass");
    signing->config.keystore = parser.value(ks);
    signing->config.alias = parser.value(alias);
    // Optional signing without a keystore turns signing off, but a stray alias or password option
    // is refused rather than ignored.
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
    // The store password is read even when --ks-pass is absent. A failure passes the source and a
    // failure reason, so a JSON run reports it as a result entry.
    if (!VaruPasswordSource::read(parser.value(ksPass),
            QStringLiteral("Keystore password for %1: ").arg(signing->config.keystore),
            &signing->config.storePassword, &why)) {
        *exit = usage(QStringLiteral("--%1: %2").arg(ksPass, why), parser.value(ksPass),
            passwordFailure(parser.value(ksPass), why));
        return false;
    }
    // The key password defaults to the store password and is replaced only when --key-pass is
    // given.
    signing->config.keyPassword = signing->config.storePassword;
    if (parser.isSet(keyPass)
        && !VaruPasswordSource::read(parser.value(keyPass),
            QStringLiteral("Key password for %1: ").arg(signing->config.alias),
            &signing->config.keyPassword, &why)) {
        *exit = usage(QStringLiteral("--%1: %2").arg(keyPass, why), parser.value(keyPass),
            passwordFailure(parser.value(keyPass), why));
        return false;
    }
    // The window's rule: a keystore password shorter than it allows is refused before any
    // keystore is opened.
    if (!VaruPasswordRule::storePasswordOk(signing->config.storePassword)) {
        *exit = usage(QStringLiteral("--%1: the keystore password must be at least %2 characters")
                          .arg(ksPass)
                          .arg(VaruPasswordRule::kMinStorePassword));
        return false;
    }
    // When the key password defaulted, both length checks apply to the same text.
    if (!VaruPasswordRule::keyPasswordOk(signing->config.keyPassword)) {
        *exit = usage(QStringLiteral("--%1: the key password must be at least %2 characters")
                          .arg(keyPass)
                          .arg(VaruPasswordRule::kMinKeyPassword));
        return false;
    }
    signing->enabled = true;
    return true;
}

bool VaruCli::channelsOf(const QCommandLineParser &parser, QStringList *channels, int *exit)
{
    // Equal isSet values catch both cases: both options given, or neither.
    if (parser.isSet(QStringLiteral("channels")) == parser.isSet(QStringLiteral("channels-file"))) {
        *exit = usage(QStringLiteral("give either --channels or --channels-file"));
        return false;
    }
    int badLine = 0;
    QString why;
    const QString file = parser.value(QStringLiteral("channels-file"));
    // file is empty when --channels is used; it only appears in the file's encoding message.
    const VaruChannelList::Result listed = parser.isSet(QStringLiteral("channels"))
        ? VaruChannelList::parse(parser.value(QStringLiteral("channels")), channels, &badLine, &why)
        : VaruChannelList::readFile(file, channels, &badLine, &why);
    if (listed == VaruChannelList::Result::CannotRead)
        *exit = usage(why);
    else if (listed == VaruChannelList::Result::BadEncoding)
        *exit = usage(QStringLiteral("line %1 of %2 holds %3").arg(badLine).arg(file, why));
    else if (listed == VaruChannelList::Result::BadChannel)
        *exit = usage(QStringLiteral("line %1 of the channel list: \"%2\" is not a channel a "
                                     "file name can carry: %3")
                          .arg(badLine)
                          .arg(varuEscaped(VaruChannelList::escaped(channels->value(0))), why));
    else if (listed == VaruChannelList::Result::Empty)
        *exit = usage(QStringLiteral("the channel list is empty"));
    return listed == VaruChannelList::Result::Ok;
}

QString VaruCli::outputDirOf(const QCommandLineParser &parser) const
{
    // An empty or absent --out means the current folder. The trailing slash lets callers append a
    // file name; "--out build" run in /work gives "/work/build/".
    const QString dir = parser.value(QStringLiteral("out"));
    return QDir(dir.isEmpty() ? QStringLiteral(".") : dir).absolutePath() + QLatin1Char('/');
}

int VaruCli::usage(const QString &text, const QString &input, const VaruFailureReason &failure)
{
    // In JSON mode, a one-entry document with ok false is printed before the stderr message. The
    // failure's id and number are used as given, not converted by kind as in failed().
    if (mJson) {
        const QJsonObject entry{{QStringLiteral("input"), input},
            {QStringLiteral("failure"), failure.id()}, {QStringLiteral("code"), failure.number()},
            {QStringLiteral("error"), text}};
        const QJsonObject document{{QStringLiteral("command"), mCommand},
            {QStringLiteral("ok"), false}, {QStringLiteral("results"), QJsonArray{entry}}};
        printf("%s", QJsonDocument(document).toJson(QJsonDocument::Indented).constData());
    }
    return usage(text);
}

int VaruCli::usage(const QString &text)
{
    // The hint names the command when known: "Try 'varu sign --help'." or else "Try 'varu
    // --help'."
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
    // The bar is drawn only on a terminal with a positive total. With done 7 of 20, filled is 7 *
    // 30 / 20 = 10. "\r" redraws the same line, and a newline ends it once done reaches total.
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
    // In JSON mode, entries are only collected, for finish() to print. fflush keeps stdout lines
    // in step with stderr messages.
    mResults.append(entry);
    if (!mJson && !line.isEmpty()) {
        printf("%s\n", qPrintable(line));
        fflush(stdout);
    }
}

void VaruCli::failedWith(
    const QString &input, const VaruFailureReason &failure, const QString &status)
{
    // The reason's English text follows the status in the message and is kept alone under "reason"
    // in the JSON.
    const QString reason = failure.english();
    failed(input, failure, reason.isEmpty() ? status : status + QStringLiteral(": ") + reason,
        QJsonObject{{QStringLiteral("reason"), reason}});
}

void VaruCli::failed(const QString &input, const VaruFailureReason &failure, const QString &error,
    const QJsonObject &more)
{
    // Any single failure makes finish() return InputFailed, even when other inputs succeeded.
    mAnyFailed = true;
    message(QStringLiteral("varu: %1: %2").arg(varuEscaped(input), error));
    // The reason is converted with ofKind(VaruFailureKind::Failed) before its id and number go
    // into the entry.
    const VaruFailureReason named = failure.ofKind(VaruFailureKind::Failed);
    mResults.append(VaruCliJson::merged(
        QJsonObject{{QStringLiteral("input"), input}, {QStringLiteral("failure"), named.id()},
            {QStringLiteral("code"), named.number()}, {QStringLiteral("error"), error}},
        more));
}

VaruFailureReason VaruCli::passwordFailure(const QString &source, const QString &why)
{
    const QString prefix = QStringLiteral("file:");
    // "file:/tmp/pw" naming a missing file becomes FileNotFound with that path. Every other
    // failure is BadArguments.
    if (source.startsWith(prefix) && !QFileInfo::exists(source.mid(prefix.size())))
        return VaruFailureReason(VaruFailureKind::FileNotFound, source.mid(prefix.size()), why);
    return VaruFailureReason(VaruFailureKind::BadArguments, QString(), why);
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
        // The same input named twice compares equal through QFileInfo and is let through; only two
        // distinct inputs mapping to one output are refused.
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
    // Only a folder this run creates is remembered, so finish() never removes a folder that was
    // already there. The last one made is the one remembered.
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
