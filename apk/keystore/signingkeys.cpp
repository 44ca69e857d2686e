#include "signingkeys.h"

#include "apk/crypto/lineage.h"
#include "keyfiles.h"
#include "keystore.h"
#include "tokenkey.h"

#include <QFileInfo>

QString VaruSigningKeys::lineagePath(const QString &keystore)
{
    return keystore + QStringLiteral(".lineage");
}

int VaruSigningKeys::read(const QString &keystore, const QString &storePassword,
    const QString &alias, const QString &keyPassword, QString *why)
{
    mRotated = false;
    mAlias = alias;
    VaruKeystore store;
    int result = store.loadFile(keystore, storePassword);
    if (result == VaruKeystore::Ok)
        result = store.privateKey(alias, keyPassword, &mKey);
    if (result != VaruKeystore::Ok) {
        *why = store.readError().isEmpty()
            ? QStringLiteral("%1: %2").arg(keystore, VaruKeystore::reason(result))
            : store.readError();
        return result;
    }
    const QString lineageFile = lineagePath(keystore);
    const QFileInfo lineageInfo(lineageFile);
    if (lineageInfo.isSymLink() && !lineageInfo.exists()) {
        // A link to a lineage that is gone is a rotation that cannot be proved, not none.
        *why = QStringLiteral("%1 links to %2, which does not exist")
                   .arg(lineageFile, lineageInfo.symLinkTarget());
        return LineageUnusable;
    }
    if (!lineageInfo.exists())
        return VaruKeystore::Ok;

    VaruLineage lineage;
    if (lineage.load(lineageFile, why) != VaruLineage::Ok)
        return LineageUnusable;
    if (lineage.nodes().last().certificate != mKey.certificates().value(0)) {
        *why = QStringLiteral("%1 does not end with the certificate of the key %2")
                   .arg(lineageFile, alias);
        return LineageUnusable;
    }
    if (lineage.nodes().size() == 1)
        return VaruKeystore::Ok; // no rotation to prove
    // The first signer's key, under the alias's password or the keystore's.
    const QByteArray first = lineage.nodes().first().certificate;
    for (const QString &candidate : store.aliases()) {
        for (const QString &password : {keyPassword, storePassword}) {
            if (store.privateKey(candidate, password, &mOldKey) == VaruKeystore::Ok
                && mOldKey.certificates().value(0) == first) {
                mOldAlias = candidate;
                mRotation = VaruKeyRotation{&mKey, lineage.attribute(), 28};
                mRotated = true;
                return VaruKeystore::Ok;
            }
        }
    }
    *why = QStringLiteral("%1 holds no key of the first signer of %2").arg(keystore, lineageFile);
    return LineageUnusable;
}

int VaruSigningKeys::readFiles(
    const QString &keyFile, const QString &certificateFile, const QString &password, QString *why)
{
    mRotated = false;
    mAlias = QStringLiteral("CERT");
    const VaruKeyFiles::Result result
        = VaruKeyFiles::read(keyFile, certificateFile, password, &mKey, why);
    return result == VaruKeyFiles::Ok ? int(VaruKeystore::Ok) : KeyFiles + result;
}

int VaruSigningKeys::readToken(const QString &module, const QString &uri, const QString &pin,
    const QString &certificateFile, QString *why)
{
    mRotated = false;
    mAlias = QStringLiteral("CERT");
    const VaruTokenKey::Result result
        = VaruTokenKey::read(module, uri, pin, certificateFile, &mKey, why);
    return result == VaruTokenKey::Ok ? int(VaruKeystore::Ok) : Token + result;
}
