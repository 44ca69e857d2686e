#pragma once

#include "platform/logger/classlogger.h"
#include "settingtable.h"

#include <QObject>
#include <QSettings>
#include <QString>

class VaruApkRecords;
class VaruDataCenter;

// Who is signed in: the account number and session key, the account's settings store
// and the task table. Every sign-in and sign-out is announced by sigUserStateChanged.
class VaruUserModel : public QObject
{
    Q_OBJECT

public:
    static VaruUserModel *instance();

    // An account whose number is not valid is not signed in. The account's settings and
    // task records are kept in storeFile, by default "<uin>.db" in the user's settings
    // folder.
    void login(const QString &uin, const QString &skey, const QString &storeFile = QString());
    // An account number names the account's settings file: letters, digits, "_" and "-".
    static bool isValidUin(const QString &uin);
    void logout();

    bool isLoggedIn() const { return !mUin.isEmpty() && !mSkey.isEmpty(); }
    QString uin() const { return mUin; }
    // The cookie text every service request carries; false (and out empty) when signed out.
    bool cookie(QString &out) const;
    // True while a store is open whose first-run settings were missing.
    bool needsSetup() const;
    VaruApkRecords *apkRecords() const { return mApkRecords; }
    // The open store, or null while signed out.
    VaruDataCenter *dataCenter() const { return mDataCenter; }

    // A setting of the open store, typed as its row says; its default while it is not
    // stored or nobody is signed in.
    QVariant value(VaruSetting setting) const;
    // Stores a value of the setting's type; a null text removes the key. Signed out,
    // nothing happens.
    void setValue(VaruSetting setting, const QVariant &value);

    // outputDir(), setOutputDir(...) and so on for every row of settingrows.h.
#define VARU_USER_SETTING(Id, getter, type, ...)                                                   \
    VaruSettingValue<VaruSettingType::type>::Value getter() const                                  \
    {                                                                                              \
        return value(VaruSetting::Id).value<VaruSettingValue<VaruSettingType::type>::Value>();     \
    }                                                                                              \
    void set##Id(VaruSettingValue<VaruSettingType::type>::Arg newValue)                            \
    {                                                                                              \
        setValue(VaruSetting::Id, newValue);                                                       \
    }
    VARU_SETTINGS(VARU_USER_SETTING)
#undef VARU_USER_SETTING

signals:
    void sigUserStateChanged(VaruUserModel *user, bool enter);
    // The account's settings could not be written; said once until a save succeeds.
    void sigSaveFailed(const QString &reason);

private:
    VaruUserModel();

    QString mUin;
    QString mSkey;
    QSettings::Format mFormat;
    VaruDataCenter *mDataCenter = nullptr;
    VaruApkRecords *mApkRecords = nullptr;
    Log4Qt::ClassLogger mLogger;
};
