#include "settingscontroller.h"

#include "aliaslookup.h"
#include "core/usermodel.h"

#include <QFile>
#include <QFileInfo>
#include <QStringListModel>

namespace {
VaruUserModel *user()
{
    return VaruUserModel::instance();
}
} // namespace

VaruSettingsController::VaruSettingsController(QObject *parent)
    : VaruBaseController(parent), mAliases(new VaruAliasLookup(this))
{
    resetWorking(false);
}

QStringListModel *VaruSettingsController::aliasModel() const
{
    return mAliases->model();
}

QVariant VaruSettingsController::stored(VaruSetting setting) const
{
    return user()->value(setting);
}

QVariant VaruSettingsController::working(VaruSetting setting) const
{
    return mWorking[static_cast<size_t>(VaruSettingTable::index(setting))];
}

void VaruSettingsController::setWorking(VaruSetting setting, const QVariant &value)
{
    mWorking[static_cast<size_t>(VaruSettingTable::index(setting))] = value;
}

void VaruSettingsController::resetWorking(bool signedOut)
{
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
    for (const VaruSettingRow &row : VaruSettingTable::rows()) {
        if (row.category != category)
            continue;
        const QVariant value = working(row.id);
        if (row.type == VaruSettingType::Flag) {
            model->setValue(row.id, value.toBool());
        } else {
            // Empty texts are stored as empty, not removed: the key must stay.
            const QString text = value.toString();
            model->setValue(row.id, text.isNull() ? QStringLiteral("") : text);
        }
    }
}

bool VaruSettingsController::channelListValid(const QString &params)
{
    const QStringList parts = params.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].isEmpty())
            return false;
    }
    return true;
}

bool VaruSettingsController::fail(const QString &message)
{
    emit sigFlushResult(false, message);
    return false;
}

bool VaruSettingsController::saveSettings(int categories)
{
    if (categories & SettingsBasic) {
        if (workingOutputDir().isEmpty())
            return fail(QStringLiteral("请选择加固包输出目录"));
        if (!QFile::exists(workingOutputDir()))
            return fail(QStringLiteral("加固包输出目录不存在"));
        storeCategory(VaruSettingCategory::Basic);
    }
    if (categories & SettingsSign) {
        const QString path = workingKeyStorePath();
        if (path.isEmpty())
            return fail(QStringLiteral("Keystore路径不能为空"));
        if (!QFileInfo(path).isFile())
            return fail(QStringLiteral("Keystore文件不存在"));
        if (workingKeyStorePassword().size() < 6)
            return fail(QStringLiteral("Keystore密码不合法"));
        if (workingKeyStoreAlias().isEmpty())
            return fail(QStringLiteral("Keystore别名不能为空"));
        if (workingKeyStoreAliasPassword().size() < 4)
            return fail(QStringLiteral("Keystore别名密码不合法"));
        storeCategory(VaruSettingCategory::Sign);
    }
    if (categories & SettingsPack) {
        if (!channelListValid(workingPackParams()))
            return fail(QStringLiteral("配置参数项不能为空"));
        storeCategory(VaruSettingCategory::Pack);
    }
    emit sigFlushResult(true, QStringLiteral("保存成功"));
    emit sigReloadData(categories);
    return true;
}

void VaruSettingsController::refreshAliases()
{
    mAliases->refresh(workingKeyStorePath(), workingKeyStorePassword());
}

void VaruSettingsController::beforeLoadUi()
{
    for (const VaruSettingRow &row : VaruSettingTable::rows())
        setWorking(row.id, stored(row.id));
    mAliases->list(workingKeyStorePath(), workingKeyStorePassword());
    mAliases->clearCache();
}

void VaruSettingsController::afterUnloadUi()
{
    resetWorking(true);
    mAliases->clear();
}
