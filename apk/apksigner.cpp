#include "apksigner.h"

#include "apksource.h"
#include "apkwriter.h"

int VaruApkSigner::sign(const QString &input, const QString &output, const VaruSigningKey &key,
    const QString &alias, QString *why)
{
    VaruApkSource source;
    const int opened = source.open(input, why);
    if (opened != VaruApkSource::Ok)
        return opened;
    VaruApkWriter writer(source, &key, alias);
    const int prepared = writer.prepare(why);
    return prepared != VaruApkWriter::Ok ? prepared : writer.write(output, source.manifest(), why);
}
