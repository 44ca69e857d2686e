#include "apksigner.h"

#include "apk/io/folderlock.h"
#include "apksource.h"
#include "apkwriter.h"

#include <QFileInfo>

VaruApkError VaruApkSigner::sign(const QString &input, const QString &output,
    const VaruSigningKey &key, const QString &alias, QString *why, const VaruKeyRotation *rotation,
    QStringList *schemes, const VaruSignOptions &options)
{
    // A run of another process into the same folder is waited for (or this one fails).
    VaruFolderLock folder;
    const VaruFolderLock::Result locked = folder.lock(QFileInfo(output).absolutePath(), why);
    if (locked != VaruFolderLock::Result::Locked)
        return locked == VaruFolderLock::Result::Busy ? VaruApkError::FolderBusy
                                                      : VaruApkError::WriteFailed;
    VaruApkSource source;
    const VaruApkError opened = source.open(input, why, options.keepAlignment);
    if (opened != VaruApkError::None)
        return opened;
    VaruApkWriter writer(source, &key, alias);
    if (rotation)
        writer.setRotation(*rotation);
    writer.setOptions(options);
    const VaruApkError prepared = writer.prepare(why);
    if (prepared != VaruApkError::None)
        return prepared;
    // The writer verifies the output before it takes its name.
    return writer.write(output, source.manifest(), why, schemes);
}
