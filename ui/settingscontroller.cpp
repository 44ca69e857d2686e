/*
 * The settings logic keeps one working value per setting-table row in mWorking. beforeLoadUi fills
 * it from the stored values, and afterUnloadUi resets it to defaults. Pages edit that copy, then
 * saveSettings checks and stores the requested categories in the order basic, sign, pack, stopping
 * at the first failure. Every failure goes through fail(), which emits sigFlushResult(false,
 * message). The typed connection settings and the chosen language are one-shot values: the next
 * save takes them out with std::exchange, whether it succeeds or not.
 */
#include "settingscontroller.h"

#include "aliaslookup.h"
#include "apk/channels/channelplan.h"
#include "core/uilanguage.h"
#include "core/usermodel.h"
#include "keysourcecheck.h"
#include "service/serviceurl.h"
#include "tools/outputnamepattern.h"
#include "tools/signingconfig.h"
#include "tools/signtool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringListModel>

#include <utility>

namespace {
VaruUserModel *user()
{
    return VaruUserModel::instance();
}
} // namespace

VaruSettingsController::VaruSettingsController(QObject *parent)
    : VaruBaseController(parent), mAliases(new VaruAliasLookup(this))
{
    // Defaults as before any sign-in: the output directory starts at ".".
    resetWorking(false);
}

QStringListModel *VaruSettingsController::aliasModel() const
{
    return mAliases->model();
}

QString VaruSettingsController::aliasProblem() const
{
    return mAliases->problem();
}

QVariant VaruSettingsController::stored(VaruSetting setting) const
{
    return user()->value(setting);
}

QVariant VaruSettingsController::working(VaruSetting setting) const
{
    // One slot per table row, VaruSettingTable::count in all, found through
    // VaruSettingTable::index.
    return mWorking[static_cast<size_t>(VaruSettingTable::index(setting))];
}

void VaruSettingsController::setWorking(VaruSetting setting, const QVariant &value)
{
    mWorking[static_cast<size_t>(VaruSettingTable::index(setting))] = value;
}

void VaruSettingsController::resetWorking(bool signedOut)
{
    // Defaults come first, so the overrides below replace them.
    for (const VaruSettingRow &row : VaruSettingTable::rows())
        setWorking(row.id, row.defaultValue);
    // Automatic signing starts on; a page opened before any sign-in starts at ".", and after
    // a sign-out automatic packing is on too.
    setWorking(VaruSetting::AutoSign, true);
    if (signedOut)
        setWorking(VaruSetting::AutoPack, true);
    else
        setWorking(VaruSetting::OutputDir, QStringLiteral("."));
}

void VaruSettingsController::storeCategory(VaruSettingCategory category)
{
    VaruUserModel *model = user();
    // Rows of other categories are skipped; flags are stored as bool, all other rows as text.
    for (const VaruSettingRow &row : VaruSettingTable::rows()) {
        if (row.category != category)
            continue;
        const QVariant value = working(row.id);
        if (row.type == VaruSettingType::Flag) {
            model->setValue(row.id, value.toBool());
        } else {
            // Empty texts are stored as empty, not removed: the key must stay.
            const QString text = value.toString();
            // A null string, such as one read from an unset QVariant, is turned into an empty one.
            model->setValue(row.id, text.isNull() ? QStringLiteral("") : text);
        }
    }
}

bool VaruSettingsController::channelListValid(const QString &params)
{
    // Only the last part may be empty: "a;b;" passes, "a;;b" fails, and "" passes because the loop
    // never runs.
    const QStringList parts = params.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].isEmpty())
            return false;
    }
    return true;
}

bool VaruSettingsController::fail(const QString &message)
{
    // Returns false so that callers can write "return fail(...)" or "ok || fail(...)".
    emit sigFlushResult(false, message);
    return false;
}

QString VaruSettingsController::caFileReason(
    const QString &typed, VaruTlsTrust::CaFileProblem problem)
{
    // A relative path is resolved against the current directory, so the message names the file
    // actually tried.
    const QString path = QDir::toNativeSeparators(QFileInfo(typed.trimmed()).absoluteFilePath());
    switch (problem) {
    case VaruTlsTrust::CaFileProblem::CannotRead:
        return tr("无法读取 %1").arg(path);
    case VaruTlsTrust::CaFileProblem::NotAFile:
        return tr("%1 不是文件").arg(path);
    case VaruTlsTrust::CaFileProblem::TooLarge:
        // The shift turns bytes into whole megabytes, rounding down; 3145728 >> 20 gives 3.
        return tr("%1 大于 %2 MB").arg(path).arg(VaruTlsTrust::kMaxCaFileBytes >> 20);
    case VaruTlsTrust::CaFileProblem::NoCertificate:
    // Both cases fall through to the "no certificate" message after the switch.
    case VaruTlsTrust::CaFileProblem::None:
        break;
    }
    return tr("%1 中没有证书（PEM 或 DER 格式）").arg(path);
}

VaruConnectionSettings VaruSettingsController::connection() const
{
    return VaruConnectionSettings::load(VaruConnectionSettings::defaultFile());
}

bool VaruSettingsController::checkConnection(
    const VaruConnectionSettings &typed, VaruConnectionSettings *checked)
{
    QString why;
    VaruConnectionSettings::Field field = VaruConnectionSettings::Field::None;
    VaruTlsTrust::CaFileProblem caProblem = VaruTlsTrust::CaFileProblem::None;
    // On success, checked is filled. On failure, why is logged, and field and caProblem choose the
    // message shown to the user.
    if (typed.check(checked, &why, &field, &caProblem))
        return true;
    mLogger.log(
        this, Log4Qt::Level::WARN_INT, QStringLiteral("connection settings refused: %1").arg(why));
    switch (field) {
    case VaruConnectionSettings::Field::ServiceAddress:
        return fail(tr("服务地址须为 http:// 或 https:// 加主机名（和端口）"));
    case VaruConnectionSettings::Field::CaFile:
        return fail(tr("CA证书无法使用：%1").arg(caFileReason(typed.caFile, caProblem)));
    case VaruConnectionSettings::Field::Proxy:
    case VaruConnectionSettings::Field::None:
        break;
    }
    // A refused proxy, or a refusal naming no field, gets the proxy message.
    return fail(
        tr("代理服务器须为 http://主机:端口 或 socks5://主机:端口；需要密码时填在代理账号中，"
           "或写作 http://用户名:密码@主机:端口（其中的 / @ : 写作 %2F %40 %3A）"));
}

bool VaruSettingsController::storeConnection(const VaruConnectionSettings &checked)
{
    QString why;
    // Written even when unchanged: a file that could not be read is replaced.
    const VaruConnectionSettings before = connection();
    if (!checked.save(VaruConnectionSettings::defaultFile(), &why))
        return fail(tr("连接设置保存失败：%1").arg(why));
    const bool signedIn = user()->isLoggedIn();
    // The address moves only when it was changed: one given by VARU_SERVICE_URL for this
    // run stays while the CA file or the proxy are saved.
    const bool addressChanged = checked.serviceAddress != before.serviceAddress;
    // Checked just now: nothing is refused.
    checked.apply(&why, signedIn || !addressChanged);
    // The pending flag changes only when the address changed, and is set only while someone is
    // signed in and the new address differs from the one in use; applyPendingConnection acts on it
    // later.
    if (addressChanged)
        mAddressPending = signedIn && checked.effectiveAddress() != serviceBaseUrl();
    return true;
}

int VaruSettingsController::language() const
{
    return VaruUiLanguage::load(VaruUiLanguage::defaultFile());
}

bool VaruSettingsController::storeLanguage(int chosen)
{
    // A choice outside System..English, or one equal to the stored language, saves nothing and
    // does not fail.
    if (chosen < VaruUiLanguage::System || chosen > VaruUiLanguage::English || chosen == language())
        return true;
    QString why;
    if (!VaruUiLanguage::save(
            VaruUiLanguage::defaultFile(), static_cast<VaruUiLanguage::Choice>(chosen), &why))
        return fail(tr("语言设置保存失败：%1").arg(why));
    mLanguageSaved = true;
    return true;
}

QString VaruSettingsController::savedText() const
{
    // The language message takes precedence over the address message.
    if (mLanguageSaved)
        return tr("保存成功，语言在重新启动后生效");
    return mAddressPending ? tr("保存成功，新的服务地址在重新登录后使用") : tr("保存成功");
}

bool VaruSettingsController::saveConnection()
{
    // What was typed serves this save alone, whatever its outcome.
    const std::optional<VaruConnectionSettings> typed = std::exchange(mConnection, std::nullopt);
    VaruConnectionSettings checked;
    // Without typed settings it returns false and emits nothing.
    if (!typed || !checkConnection(*typed, &checked) || !storeConnection(checked))
        return false;
    emit sigFlushResult(true, savedText());
    return true;
}

void VaruSettingsController::applyPendingConnection()
{
    if (!mAddressPending)
        return;
    // The flag is cleared first, so a failed apply is logged once and not tried again.
    mAddressPending = false;
    QString why;
    if (!connection().applyAddress(&why))
        mLogger.log(this, Log4Qt::Level::WARN_INT, why);
}

bool VaruSettingsController::saveSettings(int categories)
{
    // Reset so that savedText speaks of this save only.
    mLanguageSaved = false;
    // What the page typed serves this save alone, whatever its outcome: a later save that
    // does not hold them (the first-run guide's) leaves the stored values as they are.
    const std::optional<VaruConnectionSettings> typed = std::exchange(mConnection, std::nullopt);
    const int language = std::exchange(mLanguage, -1);
    if (categories & SettingsBasic) {
        VaruConnectionSettings checked;
        // The connection is checked before the output directory but stored after it, so a refused
        // directory leaves the connection file as it was.
        if (typed && !checkConnection(*typed, &checked))
            return false;
        if (workingOutputDir().isEmpty())
            return fail(tr("请选择加固包输出目录"));
        // QFile::exists is also true for a folder; only absence is refused here.
        if (!QFile::exists(workingOutputDir()))
            return fail(tr("加固包输出目录不存在"));
        // A language of -1, none chosen, is passed on to storeLanguage's range test.
        if ((typed && !storeConnection(checked)) || !storeLanguage(language))
            return false;
        storeCategory(VaruSettingCategory::Basic);
    }
    if (categories & SettingsSign) {
        if (!checkSigning())
            return false;
        // Each category is stored once its checks pass, so a later category's failure leaves the
        // earlier ones already saved.
        storeCategory(VaruSettingCategory::Sign);
    }
    if (categories & SettingsPack) {
        if (!channelListValid(workingPackParams()))
            return fail(tr("配置参数项不能为空"));
        QString why;
        if (!workingOutputNamePattern().isEmpty()
            && !VaruOutputNamePattern::check(workingOutputNamePattern(), &why))
            return fail(tr("输出文件名格式 %1 无法使用").arg(workingOutputNamePattern()));
        QList<VaruChannelPlan::Entry> plan;
        // The plan file is read in full only to check that it can be used; the entries read are
        // discarded.
        if (!workingChannelPlan().isEmpty()
            && VaruChannelPlan::readFile(workingChannelPlan(), &plan, &why)
                != VaruChannelPlan::Result::Ok)
            return fail(tr("渠道计划文件无法使用：%1").arg(why));
        storeCategory(VaruSettingCategory::Pack);
    }
    emit sigFlushResult(true, savedText());
    // The reload carries the same category bits that were saved.
    emit sigReloadData(categories);
    return true;
}

bool VaruSettingsController::checkKeystore()
{
    const QString path = workingKeyStorePath();
    if (path.isEmpty())
        return fail(tr("Keystore路径不能为空"));
    if (!QFileInfo(path).isFile())
        return fail(tr("Keystore文件不存在"));
    if (!VaruPasswordRule::storePasswordOk(workingKeyStorePassword()))
        return fail(tr("Keystore密码不合法"));
    // A wrong keystore password is named before the alias it leaves unlisted, and a
    // wrong key password is never stored.
    VaruFailureReason reason;
    // With no alias and no key password, this first call tests the keystore and its password
    // alone.
    if (VaruSignTool::checkKeystore(path, workingKeyStorePassword(), QString(), QString(), &reason)
        != VaruSignTool::Error::NoError)
        return fail(reason.text());
    if (workingKeyStoreAlias().isEmpty())
        return fail(tr("Keystore别名不能为空"));
    if (!VaruPasswordRule::keyPasswordOk(workingKeyStoreAliasPassword()))
        return fail(tr("Keystore别名密码不合法"));
    // The second call checks that the alias exists and that its key password opens it.
    if (VaruSignTool::checkKeystore(path, workingKeyStorePassword(), workingKeyStoreAlias(),
            workingKeyStoreAliasPassword(), &reason)
        != VaruSignTool::Error::NoError)
        return fail(reason.text());
    return true;
}

bool VaruSettingsController::checkSigning()
{
    const VaruSigningConfig::Source source = VaruSigningConfig::sourceNamed(workingKeySource());
    if (source == VaruSigningConfig::Source::Keystore)
        return checkKeystore();
    // The key is read once before it is stored: a wrong password or PIN is never stored.
    const VaruSigningConfig signing = VaruKeySourceFields::signingOf(source,
        {workingKeyFile(), workingKeyFilePassword(), workingCertificateFile(), workingTokenModule(),
            workingTokenKey(), workingTokenPin()});
    // The key is read only when no part is missing.
    QString problem = VaruKeySourceCheck::missingPart(source, signing);
    if (problem.isEmpty())
        problem = VaruKeySourceCheck::unreadable(signing);
    return problem.isEmpty() || fail(problem);
}

VaruKeySourceFields::Source VaruSettingsController::keySourceChoice() const
{
    // Both getters read the stored values; setKeySourceWorking writes the working copy.
    return VaruSigningConfig::sourceNamed(keySource());
}

VaruKeySourceFields::Values VaruSettingsController::keySourceValues() const
{
    return {keyFile(), keyFilePassword(), certificateFile(), tokenModule(), tokenKey(), tokenPin()};
}

void VaruSettingsController::setKeySourceWorking(
    VaruKeySourceFields::Source source, const VaruKeySourceFields::Values &values)
{
    setKeySource(VaruSigningConfig::nameOf(source));
    setKeyFile(values.keyFile);
    setKeyFilePassword(values.keyFilePassword);
    setCertificateFile(values.certificateFile);
    setTokenModule(values.tokenModule);
    setTokenKey(values.tokenKey);
    setTokenPin(values.tokenPin);
}

void VaruSettingsController::refreshAliases()
{
    // Uses the path and password being edited, not the stored ones.
    mAliases->refresh(workingKeyStorePath(), workingKeyStorePassword());
}

void VaruSettingsController::beforeLoadUi()
{
    for (const VaruSettingRow &row : VaruSettingTable::rows())
        setWorking(row.id, stored(row.id));
    // The working copy now equals the stored values, so the aliases are listed for the stored
    // keystore.
    mAliases->list(workingKeyStorePath(), workingKeyStorePassword());
    mAliases->clearCache();
}

void VaruSettingsController::afterUnloadUi()
{
    // After leaving, automatic packing is on too.
    resetWorking(true);
    mAliases->clear();
}
