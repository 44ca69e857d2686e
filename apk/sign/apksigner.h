#pragma once

#include "apkerror.h"
#include "signoptions.h"

#include <QString>
#include <QStringList>

class VaruSigningKey;
struct VaruKeyRotation;

// Signs an APK in this process: one output that carries no earlier signature, is aligned
// (stored entries on 4 bytes, stored native libraries on 16 KiB pages, or as the input was
// when options keep it) and is signed with v1 (JAR), v2 and v3 (or the schemes options
// name, with a v4 file beside it when asked) by the given key alone, or, after a key rotation, v3
// or v3.1 by the newer key with its lineage. The output appears under its name only when whole.
class VaruApkSigner
{
public:
    // why receives a sentence for the log when the result is not Ok.
    // The output is verified as Android would before the signing succeeds.
    // With a rotation, key signs v1 and v2 and the rotation's newer key v3 or v3.1.
    // schemes, when given, receives the schemes the output verified with on its levels.
    static VaruApkError sign(const QString &input, const QString &output, const VaruSigningKey &key,
        const QString &alias, QString *why, const VaruKeyRotation *rotation = nullptr,
        QStringList *schemes = nullptr, const VaruSignOptions &options = VaruSignOptions());
};
