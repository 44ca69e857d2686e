#include "apksigner.h"

#include "apksource.h"
#include "apkverifier.h"
#include "apkwriter.h"

#include <QFile>

int VaruApkSigner::sign(const QString &input, const QString &output, const VaruSigningKey &key,
    const QString &alias, QString *why, const VaruKeyRotation *rotation)
{
    VaruApkSource source;
    const int opened = source.open(input, why);
    if (opened != VaruApkSource::Ok)
        return opened;
    VaruApkWriter writer(source, &key, alias);
    if (rotation)
        writer.setRotation(*rotation);
    const int prepared = writer.prepare(why);
    if (prepared != VaruApkWriter::Ok)
        return prepared;
    const int written = writer.write(output, source.manifest(), why);
    if (written != VaruApkWriter::Ok)
        return written;
    return verifyWritten(output, why) ? Ok : SigningFailed;
}

bool VaruApkSigner::verifyWritten(const QString &output, QString *why)
{
    VaruApkVerifier::Report report;
    if (VaruApkVerifier::verify(output, &report) == VaruApkVerifier::Verified)
        return true;
    *why = QStringLiteral("%1 does not verify: %2")
               .arg(output, report.problemTexts().join(QStringLiteral("; ")));
    QFile::remove(output);
    return false;
}
