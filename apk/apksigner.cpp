/*
 * Signs an APK by opening the input as a VaruApkSource, preparing a VaruApkWriter with the key,
 * alias and optional rotation, then writing; the first step that fails returns its error, and why
 * explains it.
 */
#include "apksigner.h"

#include "apksource.h"
#include "apkwriter.h"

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
    // The writer verifies the output before it takes its name.
    return writer.write(output, source.manifest(), why);
}
