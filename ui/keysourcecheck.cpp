/*
 * Checks a signing key's source in two steps, each giving an empty string when nothing stands in
 * the way. missingPart looks only at the settings and whether the files exist, and returns the
 * first problem in a fixed order. unreadable actually tries the key through the sign tool and
 * returns its failure text.
 */
#include "keysourcecheck.h"

#include "tools/failurereason.h"
#include "tools/signingconfig.h"
#include "tools/signtool.h"

#include <QFileInfo>

QString VaruKeySourceCheck::missingPart(
    VaruSigningConfig::Source source, const VaruSigningConfig &config)
{
    const bool certificateGiven = !config.certificateFile.isEmpty();
    switch (source) {
    case VaruSigningConfig::Source::KeyFiles:
        if (config.keyFile.isEmpty())
            return tr("私钥文件不能为空");
        if (!QFileInfo(config.keyFile).isFile())
            return tr("私钥文件不存在");
        if (!certificateGiven)
            return tr("证书文件不能为空");
        break;
    case VaruSigningConfig::Source::Token:
        if (config.pkcs11Module.isEmpty())
            return tr("PKCS#11模块不能为空");
        if (!QFileInfo(config.pkcs11Module).isFile())
            return tr("PKCS#11模块不存在");
        if (config.pkcs11Key.isEmpty())
            return tr("令牌密钥URI不能为空");
        if (config.storePassword.isEmpty())
            return tr("PIN不能为空");
        break;
    case VaruSigningConfig::Source::Keystore:
        return QString(); // the keystore's own checks
    }
    // Both key files and a token reach this check. A token may go without a certificate, but one
    // that is named must exist: a token with every part filled and a wrong certificate path stops
    // here.
    if (certificateGiven && !QFileInfo(config.certificateFile).isFile())
        return tr("证书文件不存在");
    return QString();
}

QString VaruKeySourceCheck::unreadable(const VaruSigningConfig &config)
{
    VaruFailureReason reason;
    return VaruSignTool::keysReadable(config, &reason) ? QString() : reason.text();
}
