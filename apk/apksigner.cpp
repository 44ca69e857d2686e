#include "apksigner.h"

#include "apksource.h"
#include "apkverifier.h"
#include "apkwriter.h"

#include <QFile>

VaruApkError VaruApkSigner::sign(const QString &input, const QString &output,
    const VaruSigningKey &key, const QString &alias, QString *why, const VaruKeyRotation *rotation)
{
    VaruApkSource source;
    const VaruApkError opened = source.open(input, why);
    if (opened != VaruApkError::None)
        return opened;
    VaruApkWriter writer(source, &key, alias);
    if (rotation)
        writer.setRotation(*rotation);
    const VaruApkError prepared = writer.prepare(why);
    if (prepared != VaruApkError::None)
        return prepared;
    const VaruApkError written = writer.write(output, source.manifest(), why);
    if (written != VaruApkError::None)
        return written;
    return verifyWritten(output, why) ? VaruApkError::None : VaruApkError::SigningFailed;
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
