#pragma once

#include "basecontroller.h"
#include "keysourcefields.h"
#include "platform/logger/classlogger.h"
#include "tools/packtool.h"
#include "tools/releasecheck.h"
#include "tools/signtool.h"

#include <QHash>
#include <QMap>
#include <QStringList>

class QStringListModel;
class VaruAliasLookup;

// The tools page's logic: stand-alone signing and channel packing of any APK, with the
// stored settings or with values of the page's own that are never stored.
class VaruAssistantController : public VaruBaseController
{
    Q_OBJECT

public:
    explicit VaruAssistantController(QObject *parent = nullptr);

    QString signApkPath() const { return mSignApkPath; }
    void setSignApkPath(const QString &value) { mSignApkPath = value; }
    QString signOutputDir() const { return mSignOutputDir; }
    // A folder without a trailing separator gets "/".
    void setSignOutputDir(const QString &value);
    QString keyStorePath() const { return mKeyStorePath; }
    void setKeyStorePath(const QString &value) { mKeyStorePath = value; }
    QString keyStorePassword() const { return mKeyStorePassword; }
    void setKeyStorePassword(const QString &value) { mKeyStorePassword = value; }
    QString keyStoreAlias() const { return mKeyStoreAlias; }
    void setKeyStoreAlias(const QString &value) { mKeyStoreAlias = value; }
    QString keyStoreAliasPassword() const { return mKeyStoreAliasPassword; }
    void setKeyStoreAliasPassword(const QString &value) { mKeyStoreAliasPassword = value; }
    // The page's own key when it is not a keystore's: its source and the editors' values.
    VaruKeySourceFields::Source keySourceChoice() const { return mKeySource; }
    VaruKeySourceFields::Values keySourceValues() const { return mKeySourceValues; }
    void setKeySource(VaruKeySourceFields::Source source, const VaruKeySourceFields::Values &values)
    {
        mKeySource = source;
        mKeySourceValues = values;
    }
    QString packApkPath() const { return mPackApkPath; }
    void setPackApkPath(const QString &value) { mPackApkPath = value; }
    QString packOutputDir() const { return mPackOutputDir; }
    void setPackOutputDir(const QString &value) { mPackOutputDir = value; }
    QString androidName() const { return mAndroidName; }
    void setAndroidName(const QString &value) { mAndroidName = value; }
    QString packParams() const { return mPackParams; }
    void setPackParams(const QString &value) { mPackParams = value; }
    // Where the channel goes ("meta-data,block-json"), and a plan file used instead of the
    // channel list: the page's own.
    QString carriers() const { return mCarriers; }
    void setCarriers(const QString &value) { mCarriers = value; }
    QString planPath() const { return mPlanPath; }
    void setPlanPath(const QString &value) { mPlanPath = value; }

    // The previous release the outputs of the next signing or packing are audited against
    // (the release rules, the channel carried, nothing else changed); empty: no audit.
    // The previous release's path is kept while the audit is off.
    QString signAuditAgainst() const { return mSignAuditAgainst; }
    void setSignAuditAgainst(const QString &value) { mSignAuditAgainst = value; }
    void setSignAuditing(bool on) { mSignAuditing = on; }
    QString packAuditAgainst() const { return mPackAuditAgainst; }
    void setPackAuditAgainst(const QString &value) { mPackAuditAgainst = value; }
    void setPackAuditing(bool on) { mPackAuditing = on; }

    void startSign(bool useStored);
    // Packs with the stored channel settings or the page's own; signed with the stored
    // key (a keystore's, key files' or a token's) when sign is set.
    void startPack(bool useStored, bool sign);
    void refreshAliases(const QString &path, const QString &password);
    QStringListModel *aliasModel() const;
    // Why the own aliasModel is empty; empty when nothing went wrong.
    QString aliasProblem() const;

signals:
    void sigReloadDefaultData();
    void sigSignStateChanged(bool succeed, const QString &tip);
    void sigPackStateChanged(bool succeed, const QString &tip);
    // What the audit of the last run found, for the page to show; empty: no audit ran.
    void sigSignFindings(const QString &details, bool broken);
    void sigPackFindings(const QString &details, bool broken);
    // done of total channel APKs of the running packing are made.
    void sigPackProgress(int done, int total);

public slots:
    void onApkSignCallback(const QString &apkPath, const QString &outputPath,
        VaruSignTool::Error errorCode, const QString &errorString);
    void onApkPackCallback(const QString &apkPath, const QString &outputPath,
        VaruPackTool::Error errorCode, const QString &errorString);

protected:
    void beforeLoadUi() override;
    void afterUnloadUi() override;

private:
    // Signs with a key files' or a token's key after its parts are checked.
    void startSignWith(VaruKeySourceFields::Source source, const VaruSigningConfig &signing);
    // Audits outputs against previous on a thread of its own, then emits the findings and the
    // run's state with the audit's summary after tip.
    void audit(bool pack, const QString &previous, const VaruReleaseCheck &check,
        const QList<VaruReleaseCheck::Output> &outputs, const QString &tip);
    void emitState(bool pack, bool succeed, const QString &tip);

    Log4Qt::ClassLogger mLogger;
    QString mSignApkPath;
    QString mSignOutputDir;
    QString mKeyStorePath;
    QString mKeyStorePassword;
    QString mKeyStoreAlias;
    QString mKeyStoreAliasPassword;
    VaruKeySourceFields::Source mKeySource = VaruKeySourceFields::Source::Keystore;
    VaruKeySourceFields::Values mKeySourceValues;
    QString mPackApkPath;
    QString mPackOutputDir;
    QString mAndroidName;
    QString mPackParams;
    QString mCarriers;
    QString mPlanPath;
    QString mSignAuditAgainst;
    QString mPackAuditAgainst;
    bool mSignAuditing = false;
    bool mPackAuditing = false;
    // The running packing's: its input, channel <meta-data>, values by channel, and the
    // previous release it is audited against.
    QString mPackInput;
    QString mPackKey;
    QHash<QString, VaruChannelValues> mPackValues;
    QString mPackAudit;
    QString mSignAudit; // the running signing's previous release
    VaruAliasLookup *mAliases;
    VaruSignTool *mSigner;
    VaruPackTool *mPacker;
    bool mPackSigned = false; // the running packing signs
    bool mReloadConnected = false;
};
