#include "assistantcontroller.h"

#include "aliaslookup.h"
#include "controllerset.h"
#include "keysourcecheck.h"
#include "service/poststeps.h"
#include "settingscontroller.h"
#include "tools/packchoices.h"
#include "tools/packtool.h"
#include "tools/signingconfig.h"
#include "tools/signtool.h"

#include <QFile>
#include <QFileInfo>
#include <QStringListModel>

VaruAssistantController::VaruAssistantController(QObject *parent)
    : VaruBaseController(parent), mAliases(new VaruAliasLookup(this)),
      mSigner(new VaruSignTool(this)), mPacker(new VaruPackTool(this))
{
    connect(mSigner, &VaruSignTool::sigApkSignCallback, this,
        &VaruAssistantController::onApkSignCallback);
    connect(mPacker, &VaruPackTool::sigApkPackCallback, this,
        &VaruAssistantController::onApkPackCallback);
    connect(mPacker, &VaruPackTool::sigApkPackSignCallback, this,
        &VaruAssistantController::onApkPackCallback);
    connect(mPacker, &VaruPackTool::sigApkPackProgress, this,
        &VaruAssistantController::sigPackProgress);
}

void VaruAssistantController::setSignOutputDir(const QString &value)
{
    mSignOutputDir = value;
    if (!value.isEmpty() && !value.endsWith(QLatin1Char('/')) && !value.endsWith(QLatin1Char('\\')))
        mSignOutputDir += QLatin1Char('/');
}

void VaruAssistantController::startSign(bool useStored)
{
    auto fail = [this](const QString &message) { emit sigSignStateChanged(false, message); };
    if (mSignApkPath.isEmpty() || !QFileInfo(mSignApkPath).isFile())
        return fail(tr("签名失败，Apk原包不存在"));
    if (mSignOutputDir.isEmpty() || !QFile::exists(mSignOutputDir))
        return fail(tr("签名失败，Apk输出目录不存在"));
    VaruSettingsController *settings
        = VaruControllerSet::instance()->controller<VaruSettingsController>();
    const VaruKeySourceFields::Source source = useStored ? settings->keySourceChoice() : mKeySource;
    if (source != VaruKeySourceFields::Source::Keystore)
        return startSignWith(source,
            useStored ? VaruPostSteps::signingFromSettings()
                      : VaruKeySourceFields::signingOf(source, mKeySourceValues));
    const QString path = useStored ? settings->keyStorePath() : mKeyStorePath;
    const QString password = useStored ? settings->keyStorePassword() : mKeyStorePassword;
    const QString alias = useStored ? settings->keyStoreAlias() : mKeyStoreAlias;
    const QString aliasPassword
        = useStored ? settings->keyStoreAliasPassword() : mKeyStoreAliasPassword;
    if (path.isEmpty())
        return fail(tr("签名失败，Keystore路径不能为空"));
    if (!QFileInfo(path).isFile())
        return fail(tr("签名失败，Keystore文件不存在"));
    if (!VaruPasswordRule::storePasswordOk(password))
        return fail(tr("签名失败，Keystore密码不合法"));
    // A wrong keystore password leaves no alias to choose: it is named, as the signer would.
    VaruFailureReason reason;
    const VaruSignTool::Error opened
        = VaruSignTool::checkKeystore(path, password, QString(), QString(), &reason);
    if (opened != VaruSignTool::Error::NoError)
        return fail(VaruSignTool::message(opened, reason));
    if (alias.isEmpty())
        return fail(tr("签名失败，Keystore别名不能为空"));
    if (!VaruPasswordRule::keyPasswordOk(aliasPassword))
        return fail(tr("签名失败，Keystore别名密码不合法"));
    mSigner->sign(mSignApkPath, mSignOutputDir, path, password, alias, aliasPassword);
}

void VaruAssistantController::startSignWith(
    VaruKeySourceFields::Source source, const VaruSigningConfig &signing)
{
    // The key itself is read by the signing, which names what it cannot use.
    const QString missing = VaruKeySourceCheck::missingPart(source, signing);
    if (!missing.isEmpty()) {
        emit sigSignStateChanged(false, tr("签名失败，%1").arg(missing));
        return;
    }
    mSigner->sign(mSignApkPath, mSignOutputDir, signing);
}

void VaruAssistantController::startPack(bool useStored, bool sign)
{
    auto fail = [this](const QString &message) { emit sigPackStateChanged(false, message); };
    if (mPackApkPath.isEmpty() || !QFileInfo(mPackApkPath).isFile())
        return fail(tr("打包失败，Apk原包不存在"));
    if (mPackOutputDir.isEmpty() || !QFile::exists(mPackOutputDir))
        return fail(tr("打包失败，Apk输出目录不存在"));
    VaruSettingsController *settings
        = VaruControllerSet::instance()->controller<VaruSettingsController>();
    const QString androidName = useStored ? settings->androidName() : mAndroidName;
    const QString params = useStored ? settings->packParams() : mPackParams;
    // The name pattern is the stored one either way.
    const VaruPackChoices choices{useStored ? settings->channelCarriers() : mCarriers,
        useStored ? settings->channelPlan() : mPlanPath, settings->outputNamePattern()};
    if (androidName.isEmpty() && choices.metaData())
        return fail(tr("打包失败，Android Name 不能为空"));
    if (choices.planPath.isEmpty()) {
        if (params.isEmpty())
            return fail(tr("打包失败，配置参数不能为空"));
        if (!VaruSettingsController::channelListValid(params))
            return fail(tr("配置参数项不能为空"));
    }
    QList<VaruChannelPlan::Entry> plan;
    VaruFailureReason refused;
    if (!choices.apply(mPacker, &plan, &refused))
        return fail(tr("打包失败，%1").arg(refused.text()));
    std::optional<VaruSigningConfig> signing;
    if (sign) {
        const VaruKeySourceFields::Source source = settings->keySourceChoice();
        signing = VaruPostSteps::signingFromSettings();
        if (source != VaruKeySourceFields::Source::Keystore) {
            const QString missing = VaruKeySourceCheck::missingPart(source, *signing);
            if (!missing.isEmpty())
                return fail(tr("打包失败，签名密钥无法使用：%1").arg(missing));
        } else if (settings->keyStorePath().isEmpty()
            || !VaruPasswordRule::storePasswordOk(settings->keyStorePassword())
            || settings->keyStoreAlias().isEmpty()
            || !VaruPasswordRule::keyPasswordOk(settings->keyStoreAliasPassword())) {
            return fail(tr("打包失败，签名需要先在设置中配置Keystore"));
        }
    }
    mPackSigned = sign || !choices.metaData();
    if (!plan.isEmpty())
        mPacker->pack(mPackApkPath, androidName, plan, mPackOutputDir, signing);
    else if (signing)
        mPacker->packAndSign(mPackApkPath, androidName, params, mPackOutputDir, *signing);
    else
        mPacker->pack(mPackApkPath, androidName, params, mPackOutputDir);
}

QStringListModel *VaruAssistantController::aliasModel() const
{
    return mAliases->model();
}

QString VaruAssistantController::aliasProblem() const
{
    return mAliases->problem();
}

void VaruAssistantController::refreshAliases(const QString &path, const QString &password)
{
    mAliases->refresh(path, password);
}

void VaruAssistantController::onApkSignCallback(
    const QString &, const QString &, VaruSignTool::Error errorCode, const QString &errorString)
{
    emit sigSignStateChanged(errorCode == VaruSignTool::Error::NoError, errorString);
}

void VaruAssistantController::onApkPackCallback(
    const QString &, const QString &, VaruPackTool::Error errorCode, const QString &errorString)
{
    if (errorCode != VaruPackTool::Error::NoError) {
        emit sigPackStateChanged(false, errorString);
        return;
    }
    // Success says what the user must still know: unsigned APKs, channels as integers.
    QString tip = errorString;
    if (!mPackSigned)
        tip += tr(" 渠道包未签名，安装前请先签名");
    if (!mPacker->notice().isEmpty())
        tip += QLatin1Char('\n') + mPacker->notice();
    emit sigPackStateChanged(true, tip);
}

void VaruAssistantController::beforeLoadUi()
{
    if (!mReloadConnected) {
        connect(VaruControllerSet::instance()->controller<VaruSettingsController>(),
            &VaruSettingsController::sigReloadData, this,
            &VaruAssistantController::sigReloadDefaultData);
        mReloadConnected = true;
    }
}

void VaruAssistantController::afterUnloadUi()
{
    mAliases->clear();
    for (QString *text : {&mSignApkPath, &mSignOutputDir, &mKeyStorePath, &mKeyStorePassword,
             &mKeyStoreAlias, &mKeyStoreAliasPassword, &mPackApkPath, &mPackOutputDir,
             &mAndroidName, &mPackParams, &mCarriers, &mPlanPath})
        text->clear();
    setKeySource(VaruKeySourceFields::Source::Keystore, VaruKeySourceFields::Values());
}
