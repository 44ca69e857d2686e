/*
 * Parses the options of keystore create and checks everything it can without passwords, then reads
 * the passwords and has VaruKeystoreCreator write a new keystore. Missing or bad options end the
 * run through cli.usage before any password is asked for. A failure of the creator itself goes
 * through cli.failed, with a failure kind chosen from its result. The passwords are overwritten in
 * memory right after create returns, on success and on failure alike. On success, one result line
 * and one JSON object give the file, type, stored alias, key and validity.
 */
#include "keystorecommand.h"

#include "apk/keystore/keystorecreator.h"
#include "apk/keystore/passwordrule.h"
#include "apk/verify/apkproblem.h"
#include "cli.h"
#include "passwordsource.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonObject>

int VaruKeystoreCommand::run(VaruCli &cli)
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
    int exit = VaruCli::Success;
    if (!cli.parse(parser,
            QStringLiteral("Makes a new keystore with one key (RSA 3072 or EC P-256) and its "
                           "self-signed certificate, readable by keytool and apksigner."),
            QString(), &exit))
        return exit;
    VaruKeystoreCreator::Request request;
    request.path = parser.value(QStringLiteral("out"));
    request.alias = parser.value(QStringLiteral("alias"));
    // Type and algorithm are lowered, so "JKS" and "Ec" are accepted. An empty value means the
    // option was not given and picks the default below.
    const QString type = parser.value(QStringLiteral("type")).toLower();
    const QString algorithm = parser.value(QStringLiteral("key-alg")).toLower();
    // --dname is tested with isSet, so an empty name passes here and is judged by parseName.
    if (request.path.isEmpty() || request.alias.isEmpty() || !parser.isSet(QStringLiteral("dname")))
        return cli.usage(QStringLiteral("keystore create needs --out, --alias and --dname"));
    // isSymLink also catches a dangling link. QFileInfo::exists follows links and reports false
    // for one.
    if (QFileInfo::exists(request.path) || QFileInfo(request.path).isSymLink())
        return cli.usage(QStringLiteral("%1 exists already; give a new file to --out")
                             .arg(varuEscaped(request.path)));
    if (!type.isEmpty() && type != QLatin1String("pkcs12") && type != QLatin1String("jks"))
        return cli.usage(QStringLiteral("--type is pkcs12 or jks"));
    if (!algorithm.isEmpty() && algorithm != QLatin1String("rsa")
        && algorithm != QLatin1String("ec"))
        return cli.usage(QStringLiteral("--key-alg is rsa or ec"));
    // Any type other than "jks" ends as PKCS12; an unknown name was already rejected above. The
    // key algorithm works the same way: only "ec" picks P-256.
    request.type = type == QLatin1String("jks") ? VaruKeystoreCreator::Type::Jks
                                                : VaruKeystoreCreator::Type::Pkcs12;
    request.keyAlgorithm = algorithm == QLatin1String("ec")
        ? VaruKeystoreCreator::KeyAlgorithm::EcP256
        : VaruKeystoreCreator::KeyAlgorithm::Rsa3072;
    // When the option is absent, validityYears keeps the Request's default. A value such as "30x"
    // makes toInt fail and is rejected. The range of the number is left to check.
    if (parser.isSet(QStringLiteral("validity-years"))) {
        bool number = false;
        request.validityYears = parser.value(QStringLiteral("validity-years")).toInt(&number);
        if (!number)
            return cli.usage(QStringLiteral("--validity-years takes a number of years"));
    }
    QString why;
    if (!VaruKeystoreCreator::parseName(parser.value(QStringLiteral("dname")), &request.name, &why))
        return cli.usage(QStringLiteral("--dname: %1").arg(why));
    // Everything but the passwords is checked before they are asked for.
    request.storePassword = QString(VaruPasswordRule::kMinNewPassword, QLatin1Char('x'));
    if (VaruKeystoreCreator::check(request, &why) != VaruKeystoreCreator::Result::Ok)
        return cli.usage(why);
    // When reading fails, the source text and passwordFailure's reason go to cli.usage along with
    // the message.
    if (!VaruPasswordSource::readNew(parser.value(QStringLiteral("ks-pass")),
            QStringLiteral("Keystore password for %1: ").arg(request.path),
            QStringLiteral("Keystore password again: "), &request.storePassword, &why))
        return cli.usage(QStringLiteral("--ks-pass: %1").arg(why),
            parser.value(QStringLiteral("ks-pass")),
            VaruCli::passwordFailure(parser.value(QStringLiteral("ks-pass")), why));
    // The key password is read only when --key-pass is given. Otherwise keyPassword is left empty
    // for the creator.
    if (parser.isSet(QStringLiteral("key-pass"))
        && !VaruPasswordSource::readNew(parser.value(QStringLiteral("key-pass")),
            QStringLiteral("Key password for %1: ").arg(request.alias),
            QStringLiteral("Key password again: "), &request.keyPassword, &why))
        return cli.usage(QStringLiteral("--key-pass: %1").arg(why),
            parser.value(QStringLiteral("key-pass")),
            VaruCli::passwordFailure(parser.value(QStringLiteral("key-pass")), why));
    // The second check judges the real passwords. For example, a five-character keystore password
    // passes the first check but fails here.
    if (VaruKeystoreCreator::check(request, &why) != VaruKeystoreCreator::Result::Ok)
        return cli.usage(why);
    const auto made = VaruKeystoreCreator::create(request, &why);
    // fill overwrites the characters in place. It runs before the result is looked at, so the
    // passwords are cleared on both outcomes.
    request.storePassword.fill(QLatin1Char('\0'));
    request.keyPassword.fill(QLatin1Char('\0'));
    if (made != VaruKeystoreCreator::Result::Ok) {
        // Exists can still come back although the path was checked above, because the file may
        // appear between that check and create. Results not named here are reported as Failed.
        const VaruFailureKind kind = made == VaruKeystoreCreator::Result::Exists
            ? VaruFailureKind::OutputExists
            : made == VaruKeystoreCreator::Result::CannotWrite ? VaruFailureKind::WriteFailed
            : made == VaruKeystoreCreator::Result::BadRequest  ? VaruFailureKind::BadArguments
                                                               : VaruFailureKind::Failed;
        cli.failed(request.path, VaruFailureReason(kind, request.path, why), why);
        return cli.finish();
    }
    const QString typeText = request.type == VaruKeystoreCreator::Type::Jks
        ? QStringLiteral("JKS")
        : QStringLiteral("PKCS12");
    const QString keyText = request.keyAlgorithm == VaruKeystoreCreator::KeyAlgorithm::EcP256
        ? QStringLiteral("EC P-256")
        : QStringLiteral("RSA 3072");
    // The alias is reported as the creator stores it, which may differ from what --alias gave.
    const QString alias = VaruKeystoreCreator::storedAlias(request.alias);
    cli.result(QJsonObject{{QStringLiteral("output"), request.path}, {QStringLiteral("code"), 0},
                   {QStringLiteral("type"), typeText}, {QStringLiteral("alias"), alias},
                   {QStringLiteral("key"), keyText},
                   {QStringLiteral("validityYears"), request.validityYears}},
        QStringLiteral("created %1: %2, key %3 (%4), valid for %5 years")
            .arg(varuEscaped(request.path), typeText, varuEscaped(alias), keyText)
            .arg(request.validityYears));
    return cli.finish();
}
