/*
 * Drives the tools page's signing and channel packing. startSign and startPack validate their
 * inputs, taken either from the settings controller or from the page's own fields, and report the
 * first failure through the state signals. Otherwise they hand the work to the sign or pack tool.
 * The tools' callbacks report the result. When an audit against a previous release was chosen, the
 * callback first runs it on a worker task and emits the findings, then the final state. The audit
 * target, input, channel key and channel values of a run are captured when it starts, so callbacks
 * see that run's values even if the page is edited later.
 */
#include "assistantcontroller.h"

#include "aliaslookup.h"
#include "auditfindings.h"
#include "controllerset.h"
#include "keysourcecheck.h"
#include "service/poststeps.h"
#include "settingscontroller.h"
#include "tools/packchoices.h"
#include "tools/packtool.h"
#include "tools/signingconfig.h"
#include "tools/signtool.h"
#include "tools/task.h"

#include <QFile>
#include <QFileInfo>
#include <QStringListModel>

VaruAssistantController::VaruAssistantController(QObject *parent)
    : VaruBaseController(parent), mAliases(new VaruAliasLookup(this)),
      mSigner(new VaruSignTool(this)), mPacker(new VaruPackTool(this))
{
    connect(mSigner, &VaruSignTool::sigApkSignCallback, this,
        &VaruAssistantController::onApkSignCallback);
    // The plain and the signing pack callbacks share one handler. Packing progress is forwarded
    // straight to the page.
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
    // Example: "C:/out" becomes "C:/out/", while "C:/out\" is kept as it is. An empty value stays
    // empty, so startSign's existence check rejects it.
    if (!value.isEmpty() && !value.endsWith(QLatin1Char('/')) && !value.endsWith(QLatin1Char('\\')))
        mSignOutputDir += QLatin1Char('/');
}

void VaruAssistantController::startSign(bool useStored)
{
    // Each check returns through fail, so only the first failing check produces a message and no
    // signing starts.
    auto fail = [this](const QString &message) { emit sigSignStateChanged(false, message); };
    if (mSignApkPath.isEmpty() || !QFileInfo(mSignApkPath).isFile())
        return fail(tr("签名失败，Apk原包不存在"));
    if (mSignOutputDir.isEmpty() || !QFile::exists(mSignOutputDir))
        return fail(tr("签名失败，Apk输出目录不存在"));
    VaruSettingsController *settings
        = VaruControllerSet::instance()->controller<VaruSettingsController>();
    // With useStored the settings' source is used. Otherwise the page's own mKeySource is used,
    // which afterUnloadUi resets to Keystore.
    const VaruKeySourceFields::Source source = useStored ? settings->keySourceChoice() : mKeySource;
    // Key files and tokens skip the keystore checks below. Stored runs take their whole config
    // from the settings; own runs build it from the page's editor values for that source.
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
    // Only the path and the store password are checked here, with an empty alias and alias
    // password. An unreadable keystore therefore fails before the alias checks run.
    const VaruSignTool::Error opened
        = VaruSignTool::checkKeystore(path, password, QString(), QString(), &reason);
    if (opened != VaruSignTool::Error::NoError)
        return fail(VaruSignTool::message(opened, reason));
    if (alias.isEmpty())
        return fail(tr("签名失败，Keystore别名不能为空"));
    if (!VaruPasswordRule::keyPasswordOk(aliasPassword))
        return fail(tr("签名失败，Keystore别名密码不合法"));
    // The previous release is checked only while auditing is on. A path kept from a switched-off
    // audit is ignored.
    if (mSignAuditing && !QFileInfo(mSignAuditAgainst).isFile())
        return fail(tr("签名失败，上一版本APK不存在"));
    // Captured now so that later edits on the page cannot change what this run is audited against.
    // An empty value makes onApkSignCallback report without an audit.
    mSignAudit = mSignAuditing ? mSignAuditAgainst : QString();
    mSigner->sign(mSignApkPath, mSignOutputDir, path, password, alias, aliasPassword);
}

void VaruAssistantController::startSignWith(
    VaruKeySourceFields::Source source, const VaruSigningConfig &signing)
{
    // The key itself is read by the signing, which names what it cannot use.
    const QString missing = VaruKeySourceCheck::missingPart(source, signing);
    // An empty result means every part is present. Otherwise the missing part's text follows the
    // failure prefix.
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
    // The Android name and the parameters follow useStored. The carriers and the plan follow it
    // too, inside choices.
    const QString androidName = useStored ? settings->androidName() : mAndroidName;
    const QString params = useStored ? settings->packParams() : mPackParams;
    // The name pattern is the stored one either way.
    const VaruPackChoices choices{useStored ? settings->channelCarriers() : mCarriers,
        useStored ? settings->channelPlan() : mPlanPath, settings->outputNamePattern()};
    // A name is demanded only when the choices report meta-data.
    if (androidName.isEmpty() && choices.metaData())
        return fail(tr("打包失败，Android Name 不能为空"));
    // A plan file replaces the channel list, so the parameters are required and validated only
    // when there is no plan.
    if (choices.planPath.isEmpty()) {
        if (params.isEmpty())
            return fail(tr("打包失败，配置参数不能为空"));
        if (!VaruSettingsController::channelListValid(params))
            return fail(tr("配置参数项不能为空"));
    }
    QList<VaruChannelPlan::Entry> plan;
    VaruFailureReason refused;
    // apply configures the packer from the choices and may fill plan with entries. When it
    // declines, refused carries the reason, which is appended to the failure message.
    if (!choices.apply(mPacker, &plan, &refused))
        return fail(tr("打包失败，%1").arg(refused.text()));
    std::optional<VaruSigningConfig> signing;
    // Packing signs only with the stored key. For a keystore, only that its fields are filled and
    // its passwords pass the rules is checked; the keystore is not opened here.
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
    if (mPackAuditing && !QFileInfo(mPackAuditAgainst).isFile())
        return fail(tr("打包失败，上一版本APK不存在"));
    // Outputs count as signed when signing was asked for, or when choices.metaData() is false.
    // Otherwise onApkPackCallback adds the unsigned warning to the tip.
    mPackSigned = sign || !choices.metaData();
    mPackAudit = mPackAuditing ? mPackAuditAgainst : QString();
    mPackInput = mPackApkPath;
    mPackKey = androidName;
    // Channel values are rebuilt for each run so the audit knows what each output should carry.
    // Without a plan they come from the parsed parameters with empty values; with a plan they come
    // from its entries.
    mPackValues.clear();
    QStringList listed;
    if (plan.isEmpty())
        VaruPackTool::parseChannels(params, &listed);
    for (const QString &channel : qAsConst(listed))
        mPackValues.insert(channel, VaruChannelValues{channel, {}});
    for (const VaruChannelPlan::Entry &entry : qAsConst(plan))
        mPackValues.insert(entry.values.channel, entry.values);
    // A plan uses the entry-list overload with optional signing. Without a plan, signing selects
    // packAndSign over the plain parameter pack.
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

void VaruAssistantController::onApkSignCallback(const QString &apkPath, const QString &outputPath,
    VaruSignTool::Error errorCode, const QString &errorString)
{
    // A failure, or a success with no audit chosen, is reported at once. An audited success is
    // reported only after audit has emitted its findings.
    if (errorCode != VaruSignTool::Error::NoError || mSignAudit.isEmpty()) {
        emit sigSignStateChanged(errorCode == VaruSignTool::Error::NoError, errorString);
        return;
    }
    // The single audited output is the file the sign tool derives from the input and the output
    // directory, with empty channel values.
    audit(false, mSignAudit, VaruReleaseCheck(mSignAudit, apkPath),
        {{VaruSignTool::outputPath(apkPath, outputPath), {}}}, errorString);
}

void VaruAssistantController::emitState(bool pack, bool succeed, const QString &tip)
{
    if (pack)
        emit sigPackStateChanged(succeed, tip);
    else
        emit sigSignStateChanged(succeed, tip);
}

void VaruAssistantController::audit(bool pack, const QString &previous,
    const VaruReleaseCheck &check, const QList<VaruReleaseCheck::Output> &outputs,
    const QString &tip)
{
    // Carries the worker's result, reason and reports back to the continuation by value.
    struct Outcome {
        VaruReleaseCheck::Result result = VaruReleaseCheck::Result::Ok;
        QString why;
        QList<VaruReleaseCheck::Report> reports;
    };
    mLogger.log(this, Log4Qt::Level::INFO_INT,
        QStringLiteral("auditing %1 outputs against %2").arg(outputs.size()).arg(previous));
    // check and outputs are captured by copy, so the worker holds its own data. The continuation
    // is tied to this controller.
    Task::run([check, outputs]() {
        Outcome outcome;
        outcome.result = check.run(outputs, &outcome.reports, &outcome.why);
        return outcome;
    })->then(this, [this, pack, tip](const Outcome &outcome) {
        const VaruAuditFindings findings(outcome.result, outcome.why, outcome.reports);
        mLogger.log(
            this, Log4Qt::Level::INFO_INT, QStringLiteral("audit: %1").arg(findings.details()));
        if (pack)
            emit sigPackFindings(findings.details(), findings.broken());
        else
            emit sigSignFindings(findings.details(), findings.broken());
        // The run is reported as succeeded even when the audit finds problems; broken travels only
        // with the findings. The audit summary follows the tool's tip on a new line, or stands
        // alone when the tip is empty.
        emitState(pack, true,
            tip.isEmpty() ? findings.summary() : tip + QLatin1Char('\n') + findings.summary());
    });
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
    // The packer's notice, when it has one, is appended on its own line.
    if (!mPacker->notice().isEmpty())
        tip += QLatin1Char('\n') + mPacker->notice();
    if (mPackAudit.isEmpty()) {
        emit sigPackStateChanged(true, tip);
        return;
    }
    QList<VaruReleaseCheck::Output> outputs;
    // Each written output is paired with its channel's recorded values. A channel missing from
    // mPackValues gets only its name.
    for (const VaruPackTool::Output &made : mPacker->writtenOutputs())
        outputs << VaruReleaseCheck::Output{
            made.file, mPackValues.value(made.channel, VaruChannelValues{made.channel, {}})};
    VaruReleaseCheck check(mPackAudit, mPackInput);
    // The audit is told the channel key and the packer's carriers for the outputs it checks.
    check.setChannelShape(mPackKey, mPacker->carriers());
    audit(true, mPackAudit, check, outputs, tip);
}

void VaruAssistantController::beforeLoadUi()
{
    // Connected only once, on the first load. Repeated loads therefore do not relay each settings
    // reload more than once.
    if (!mReloadConnected) {
        connect(VaruControllerSet::instance()->controller<VaruSettingsController>(),
            &VaruSettingsController::sigReloadData, this,
            &VaruAssistantController::sigReloadDefaultData);
        mReloadConnected = true;
    }
}

void VaruAssistantController::afterUnloadUi()
{
    // Unloading clears the shared alias cache as well as this page's lookup, turns both audits
    // off, empties every page field and resets the key source to Keystore with empty values.
    mAliases->clear();
    mSignAuditing = false;
    mPackAuditing = false;
    for (QString *text :
        {&mSignApkPath, &mSignOutputDir, &mKeyStorePath, &mKeyStorePassword, &mKeyStoreAlias,
            &mKeyStoreAliasPassword, &mPackApkPath, &mPackOutputDir, &mAndroidName, &mPackParams,
            &mCarriers, &mPlanPath, &mSignAuditAgainst, &mPackAuditAgainst})
        text->clear();
    setKeySource(VaruKeySourceFields::Source::Keystore, VaruKeySourceFields::Values());
}
