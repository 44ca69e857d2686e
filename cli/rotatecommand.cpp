/*
 * Runs the rotate command. It parses two sets of signing options, the old key under the old-
 * prefix and the new key with no prefix, and reads both keys from their keystores. It then loads
 * an existing lineage when --in is given, adds a rotation from the old certificate to the new one,
 * and writes the result to a file that must not exist yet. Usage errors return through
 * cli.usage(); any later failure is reported with cli.failed() and ends the run through
 * cli.finish().
 */
#include "rotatecommand.h"

#include "apk/crypto/lineage.h"
#include "apk/io/newfile.h"
#include "apk/keystore/keystore.h"
#include "apk/keystore/signingkey.h"
#include "apk/verify/apkproblem.h"
#include "cli.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonObject>

int VaruRotateCommand::run(VaruCli &cli)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("out"),
                           QStringLiteral("The lineage file to write (never an existing one)."),
                           QStringLiteral("FILE")},
        {QStringLiteral("in"),
            QStringLiteral("A lineage to extend; its newest signer must be --old-ks's key."),
            QStringLiteral("FILE")}});
    cli.addSigningOptions(
        parser, true, QStringLiteral("old-"), QStringLiteral("the key rotated from"));
    cli.addSigningOptions(parser, true, QString(), QStringLiteral("the key rotated to"));
    int exit = VaruCli::Success;
    if (!cli.parse(parser,
            QStringLiteral("Makes a signing certificate lineage: a proof, signed by the old key, "
                           "that the new key takes over from it. Other signing tools read the "
                           "file, and varu sign --lineage signs with it."),
            QString(), &exit))
        return exit;
    const QString out = parser.value(QStringLiteral("out"));
    if (out.isEmpty())
        return cli.usage(QStringLiteral("rotate needs --out"));
    // This check comes before either key is read.
    if (QFileInfo::exists(out))
        return cli.usage(QStringLiteral("%1 exists already; give a new file to --out").arg(out));
    VaruCli::Signing oldSigning;
    VaruCli::Signing newSigning;
    if (!cli.signingOf(parser, true, &oldSigning, &exit, QStringLiteral("old-"))
        || !cli.signingOf(parser, true, &newSigning, &exit))
        return exit;
    VaruSigningKey oldKey;
    VaruSigningKey newKey;
    // Both keys are read the same way, old first; the first one that fails stops the run, so a bad
    // old keystore is reported before the new one is read.
    for (const auto &one : {qMakePair(&oldSigning, &oldKey), qMakePair(&newSigning, &newKey)}) {
        const VaruKeystore::Result read
            = VaruKeystore::readKey(one.first->config.keystore, one.first->config.storePassword,
                one.first->config.alias, one.first->config.keyPassword, one.second);
        if (read != VaruKeystore::Result::Ok) {
            cli.failed(one.first->config.keystore,
                VaruFailureReason::ofKeystore(VaruSigningKeys::of(read), one.first->config.alias,
                    VaruKeystore::reason(read), one.first->config.keystore),
                VaruKeystore::reason(read));
            return cli.finish();
        }
    }
    VaruLineage lineage;
    QString why;
    const QString in = parser.value(QStringLiteral("in"));
    // Without --in, rotate() works on the default-constructed lineage.
    if (!in.isEmpty()) {
        const VaruLineage::Result read = lineage.load(in, &why);
        if (read != VaruLineage::Result::Ok) {
            cli.failed(in, VaruFailureReason(VaruFailureKind::LineageUnusable, in, why), why);
            return cli.finish();
        }
    }
    // Only the first certificate of each key is passed to the rotation.
    if (!lineage.rotate(oldKey.certificates().value(0), oldKey.key(),
            newKey.certificates().value(0), newKey.key(), &why)) {
        cli.failed(out, VaruFailureReason(VaruFailureKind::SigningFailed, out, why), why);
        return cli.finish();
    }
    // Whole or not at all: a full disk or a kill leaves no file to block the next try.
    if (VaruNewFile::write(out, lineage.file(), 0666, &why) != VaruNewFile::Result::Ok) {
        cli.failed(out, VaruFailureReason(VaruFailureKind::WriteFailed, out, why), why);
        return cli.finish();
    }
    // The count covers every node of the written lineage, including those loaded from --in.
    cli.message(QStringLiteral("wrote the lineage %1 (%2 signers)")
                    .arg(varuEscaped(out))
                    .arg(lineage.nodes().size()));
    cli.result(QJsonObject{{QStringLiteral("output"), out}, {QStringLiteral("code"), 0},
                   {QStringLiteral("signers"), lineage.nodes().size()}},
        varuEscaped(out));
    return cli.finish();
}
