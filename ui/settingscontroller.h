#pragma once

#include "basecontroller.h"
#include "core/settingtable.h"
#include "keysourcefields.h"
#include "platform/logger/classlogger.h"
#include "service/connectionsettings.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>

class QStringListModel;
class VaruAliasLookup;

// The settings page's logic, shared with the first-run guide and the tools page: a
// working copy of the values being edited, their checks and saving, and the aliases of
// the keystore being edited.
class VaruSettingsController : public VaruBaseController
{
    Q_OBJECT

public:
    enum Category {
        SettingsBasic = static_cast<int>(VaruSettingCategory::Basic),
        SettingsSign = static_cast<int>(VaruSettingCategory::Sign),
        SettingsPack = static_cast<int>(VaruSettingCategory::Pack)
    };

    explicit VaruSettingsController(QObject *parent = nullptr);

    // A stored value, read through the user model.
    QVariant stored(VaruSetting setting) const;
    // The working copy.
    QVariant working(VaruSetting setting) const;
    void setWorking(VaruSetting setting, const QVariant &value);

    // For every row of settingrows.h: outputDir() reads the stored value, setOutputDir(...)
    // edits the working copy and workingOutputDir() reads it.
#define VARU_CONTROLLER_SETTING(Id, getter, type, ...)                                             \
    VaruSettingValue<VaruSettingType::type>::Value getter() const                                  \
    {                                                                                              \
        return stored(VaruSetting::Id).value<VaruSettingValue<VaruSettingType::type>::Value>();    \
    }                                                                                              \
    void set##Id(VaruSettingValue<VaruSettingType::type>::Arg newValue)                            \
    {                                                                                              \
        setWorking(VaruSetting::Id, newValue);                                                     \
    }                                                                                              \
    VaruSettingValue<VaruSettingType::type>::Value working##Id() const                             \
    {                                                                                              \
        return working(VaruSetting::Id).value<VaruSettingValue<VaruSettingType::type>::Value>();   \
    }
    VARU_SETTINGS(VARU_CONTROLLER_SETTING)
#undef VARU_CONTROLLER_SETTING

    // The key's source and the editors of the key files and the token: as stored, and into
    // the working copy (saved with the signing category).
    VaruKeySourceFields::Source keySourceChoice() const;
    VaruKeySourceFields::Values keySourceValues() const;
    void setKeySourceWorking(
        VaruKeySourceFields::Source source, const VaruKeySourceFields::Values &values);

    // Checks and stores the categories in turn; false (and a message) at the first failure.
    // The basic category holds the connection settings too.
    bool saveSettings(int categories);

    // The connection settings as stored for this machine's user, whoever is signed in.
    VaruConnectionSettings connection() const;
    // The connection settings as typed, saved with the basic category or by saveConnection.
    void setConnection(const VaruConnectionSettings &typed)
    {
        mConnection = typed;
    }
    // Checks, stores and applies the connection settings as typed; false (and a message)
    // when one cannot be used or the file cannot be written. A new service address waits
    // for the sign-out while an account is signed in, since the session is that service's.
    bool saveConnection();
    // The window's language as stored for this machine's user (VaruUiLanguage::Choice).
    int language() const;
    // The language as chosen, saved with the basic category; it shows from the next start.
    void setLanguage(int choice)
    {
        mLanguage = choice;
    }
    // Points the client at the stored service address when a save left it waiting.
    void applyPendingConnection();
    void refreshAliases();
    QStringListModel *aliasModel() const;
    // Why aliasModel is empty (a wrong keystore password, a file that is no keystore);
    // empty when nothing went wrong.
    QString aliasProblem() const;

    // The channel list rule shared with the tools page: no empty channel but the last.
    static bool channelListValid(const QString &params);

signals:
    void sigReloadData(int category);
    void sigFlushResult(bool succeed, const QString &tip);

protected:
    void beforeLoadUi() override;
    void afterUnloadUi() override;

private:
    bool fail(const QString &message);
    // Checks the working copy's key of the signing category; false and a message.
    bool checkSigning();
    bool checkKeystore();
    // Checks the connection settings as typed into *checked; false and a message.
    bool checkConnection(const VaruConnectionSettings &typed, VaruConnectionSettings *checked);
    // What is wrong with the CA file typed, in the window's language.
    static QString caFileReason(const QString &typed, VaruTlsTrust::CaFileProblem problem);
    // Stores and applies checked; false and a message when it cannot be written.
    bool storeConnection(const VaruConnectionSettings &checked);
    // Stores the language as chosen when it differs; false and a message when it cannot.
    bool storeLanguage(int chosen);
    // The message a successful save ends with.
    QString savedText() const;
    // The working copy a page starts from before any sign-in, and after a sign-out.
    void resetWorking(bool signedOut);
    // Stores the working copy of the category's settings.
    void storeCategory(VaruSettingCategory category);

    Log4Qt::ClassLogger mLogger;
    std::array<QVariant, VaruSettingTable::count> mWorking;
    VaruAliasLookup *mAliases;
    std::optional<VaruConnectionSettings> mConnection;
    bool mAddressPending = false;
    int mLanguage = -1; // none chosen
    bool mLanguageSaved = false;
};
