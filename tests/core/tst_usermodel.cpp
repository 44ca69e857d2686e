/*
 * Exercises the process-wide user model: the cookie text built from an account, the state-change
 * signal on every login and logout, per-account settings kept in a JSON file, and the record list
 * saved at sign-out. Tests sign in as they need and cleanup signs out after each one, so every
 * test starts signed out. The settings table is pinned row by row, checking key, type, default and
 * round trip through the file. The record test starts this same binary in a child mode, handled in
 * main, to show that saved records survive into a new process.
 */
#include "core/datacenter.h"
#include "core/settingtable.h"
#include "core/usermodel.h"
#include "tasks/apkrecords.h"
#include "tests/fixtures/fixtures.h"
#include "tests/fixtures/records.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestUserModel : public QObject
{
    Q_OBJECT

private:
    // Home for the isolated user folders; the tests expect each account's settings at
    // config/Varu/<uin>.db under it.
    QTemporaryDir mHome;
    // The model is a singleton, so state set in one test persists unless it is signed out.
    VaruUserModel *user() { return VaruUserModel::instance(); }

private slots:
    void initTestCase()
    {
        // Must run before the first login, because later tests read each account's file from under
        // mHome.
        VaruFixtures::isolateUserFolders(mHome);
        QCOMPARE(VaruUserModel::instance(), user());
    }

    // Signing out after every test returns the singleton to the signed-out state the next test
    // assumes.
    void cleanup() { user()->logout(); }

    void signedOutState()
    {
        // Starting from a non-empty value shows that cookie() clears its out parameter when it
        // returns false.
        QString cookie = QStringLiteral("stale");
        QVERIFY(!user()->cookie(cookie));
        QCOMPARE(cookie, QString());
        QVERIFY(!user()->isLoggedIn());
        QVERIFY(!user()->needsSetup());
        QCOMPARE(user()->outputDir(), QString());
        QCOMPARE(user()->autoPack(), false);
        user()->setOutputDir(QStringLiteral("/ignored")); // nobody signed in: nothing happens
        QCOMPARE(user()->outputDir(), QString());
    }

    void cookieText()
    {
        // The cookie joins the account id and session key: 12345 and @abc give uin=12345;skey=@abc
        // followed by a fixed from field.
        user()->login(QStringLiteral("12345"), QStringLiteral("@abc"));
        QString cookie;
        QVERIFY(user()->cookie(cookie));
        QCOMPARE(cookie, QStringLiteral("uin=12345;skey=@abc;from=pctool"));
        // A fresh account has its first-run settings unset, so setup is needed.
        QVERIFY(user()->needsSetup());
        user()->logout();
        QVERIFY(!user()->cookie(cookie));
        QCOMPARE(cookie, QString());
    }

    void emptySessionKeyIsNotSignedIn()
    {
        // The signal fires even when the login does not count: an empty session key still creates
        // a data store but leaves the user signed out.
        QSignalSpy changed(user(), &VaruUserModel::sigUserStateChanged);
        user()->login(QStringLiteral("12345"), QString());
        QCOMPARE(changed.count(), 1);
        QVERIFY(user()->dataCenter());
        QVERIFY(!user()->isLoggedIn());
    }

    void loginTwiceKeepsOneStore()
    {
        QSignalSpy changed(user(), &VaruUserModel::sigUserStateChanged);
        // A second login without a logout replaces the first account's store rather than adding
        // another.
        user()->login(QStringLiteral("111"), QStringLiteral("k1"));
        user()->login(QStringLiteral("222"), QStringLiteral("k2"));
        QCOMPARE(changed.count(), 2);
        // The signal's arguments are the model and whether someone is now signed in.
        QCOMPARE(changed.at(1).at(1).toBool(), true);
        QCOMPARE(qvariant_cast<VaruUserModel *>(changed.at(1).at(0)), user());
        QCOMPARE(user()->findChildren<VaruDataCenter *>().size(), 1);
        // The store is named after the latest account id.
        QCOMPARE(user()->dataCenter()->applicationName(), QStringLiteral("222"));
        user()->logout();
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(2).at(1).toBool(), false);
        // Logout deletes the store child.
        QCOMPARE(user()->findChildren<VaruDataCenter *>().size(), 0);
        user()->logout(); // announced even when nobody was signed in
        QCOMPARE(changed.count(), 4);
    }

    void outputDirSeparators_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // A trailing separator is added only when the path lacks one: /home/me/out becomes
        // /home/me/out/, a path ending in a backslash is left alone, and an empty path stays
        // empty.
        QTest::newRow("no separator") << "/home/me/out"
                                      << "/home/me/out/";
        QTest::newRow("slash") << "/home/me/out/"
                               << "/home/me/out/";
        QTest::newRow("backslash") << "C:\\out\\"
                                   << "C:\\out\\";
        QTest::newRow("empty") << ""
                               << "";
    }
    void outputDirSeparators()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        user()->login(QStringLiteral("333"), QStringLiteral("k"));
        user()->setOutputDir(stored);
        QCOMPARE(user()->outputDir(), shown);
    }

    void typedAccessors()
    {
        user()->login(QStringLiteral("444"), QStringLiteral("k"));
        user()->setUseRovan(true);
        user()->setUseWexly(true);
        user()->setKeyStorePath(QStringLiteral("/k.jks"));
        user()->setKeyStorePassword(QStringLiteral("sp"));
        user()->setKeyStoreAlias(QStringLiteral("release"));
        user()->setKeyStoreAliasPassword(QStringLiteral("kp"));
        user()->setAutoSign(true);
        user()->setAndroidName(QStringLiteral("UMENG_CHANNEL"));
        user()->setPackParams(QStringLiteral("a,b"));
        user()->setAutoPack(true);
        // Signing out and back in as the same account makes every value come back from storage
        // rather than from the last setter call.
        user()->logout();
        user()->login(QStringLiteral("444"), QStringLiteral("k"));
        QVERIFY(
            user()->useRovan() && user()->useWexly() && user()->autoSign() && user()->autoPack());
        QCOMPARE(user()->keyStorePath(), QStringLiteral("/k.jks"));
        QCOMPARE(user()->keyStorePassword(), QStringLiteral("sp"));
        QCOMPARE(user()->keyStoreAlias(), QStringLiteral("release"));
        QCOMPARE(user()->keyStoreAliasPassword(), QStringLiteral("kp"));
        QCOMPARE(user()->androidName(), QStringLiteral("UMENG_CHANNEL"));
        QCOMPARE(user()->packParams(), QStringLiteral("a,b"));
        QVERIFY(user()->needsSetup()); // the output folder is still missing
    }

    // Every setting as stored: its key (also as written to the file), type, default, section
    // and whether the first run asks for it; a value written reads back after signing in
    // again.
    void settingRows_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fileKey");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("firstRun");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("readBack");
        // Each row is named by its dotted key, so a failing row reports which setting broke.
        const auto row
            = [](VaruSetting setting, const char *key, const char *fileKey, VaruSettingType type,
                  const QVariant &defaultValue, VaruSettingCategory category, bool firstRun,
                  const QVariant &written, const QVariant &readBack) {
                  QTest::newRow(key)
                      << static_cast<int>(setting) << QString::fromLatin1(key)
                      << QString::fromLatin1(fileKey) << static_cast<int>(type) << defaultValue
                      << static_cast<int>(category) << firstRun << written << readBack;
              };
        using S = VaruSetting;
        using T = VaruSettingType;
        using C = VaruSettingCategory;
        // A QVariant typed as QString but null; settingRows checks type and nullness on their own,
        // so an invalid QVariant would not pass as this default.
        const QVariant noText = QVariant(QString());
        // OutputDir is stored exactly as written but reads back with the separator appended; it is
        // the one row whose readBack differs from written.
        row(S::OutputDir, "common.OutputDir", "common/OutputDir", T::Path, noText, C::Basic, true,
            QStringLiteral("/home/me/out"), QStringLiteral("/home/me/out/"));
        row(S::UseRovan, "common.UseRovan", "common/UseRovan", T::Flag, false, C::Basic, false,
            true, true);
        row(S::UseWexly, "common.UseWexly", "common/UseWexly", T::Flag, false, C::Basic, false,
            true, true);
        row(S::KeyStorePath, "sign.KeyStorePath", "sign/KeyStorePath", T::Text, noText, C::Sign,
            true, QStringLiteral("/keys/release.jks"), QStringLiteral("/keys/release.jks"));
        row(S::KeyStorePassword, "sign.KeyStorePassword", "sign/KeyStorePassword", T::Text, noText,
            C::Sign, true, QStringLiteral("storepass1"), QStringLiteral("storepass1"));
        // Keys are pinned exactly as they appear in saved files, spelling and case included, so
        // changing one would leave values saved under the old key unread.
        row(S::KeyStoreAlias, "sign.KeyStoreAilas", "sign/KeyStoreAilas", T::Text, noText, C::Sign,
            true, QStringLiteral("release"), QStringLiteral("release"));
        row(S::KeyStoreAliasPassword, "sign.KeystoreAliasPassword", "sign/KeystoreAliasPassword",
            T::Text, noText, C::Sign, true, QStringLiteral("keypass1"), QStringLiteral("keypass1"));
        row(S::AutoSign, "sign.AutoSign", "sign/AutoSign", T::Flag, false, C::Sign, false, true,
            true);
        row(S::AndroidName, "pack.AndroidName", "pack/AndroidName", T::Text, noText, C::Pack, false,
            QStringLiteral("UMENG_CHANNEL"), QStringLiteral("UMENG_CHANNEL"));
        row(S::PackParams, "pack.Params", "pack/Params", T::Text, noText, C::Pack, false,
            QStringLiteral("kestrin;xiaomi;"), QStringLiteral("kestrin;xiaomi;"));
        row(S::AutoPack, "pack.AutoPack", "pack/AutoPack", T::Flag, false, C::Pack, false, true,
            true);
        // This is the only default that is true, so the row writes false to show that a stored
        // false overrides it.
        row(S::NotifyWhenDone, "common.NotifyWhenDone", "common/NotifyWhenDone", T::Flag, true,
            C::Basic, false, false, false);
        row(S::ChannelCarriers, "pack.Carriers", "pack/Carriers", T::Text, noText, C::Pack, false,
            QStringLiteral("meta-data,block-json"), QStringLiteral("meta-data,block-json"));
        row(S::ChannelPlan, "pack.ChannelPlan", "pack/ChannelPlan", T::Text, noText, C::Pack, false,
            QStringLiteral("/plans/plan.json"), QStringLiteral("/plans/plan.json"));
        row(S::OutputNamePattern, "pack.OutputName", "pack/OutputName", T::Text, noText, C::Pack,
            false, QStringLiteral("{name}_{alias}.apk"), QStringLiteral("{name}_{alias}.apk"));
        row(S::KeySource, "sign.KeySource", "sign/KeySource", T::Text, noText, C::Sign, false,
            QStringLiteral("token"), QStringLiteral("token"));
        row(S::KeyFile, "sign.KeyFile", "sign/KeyFile", T::Text, noText, C::Sign, false,
            QStringLiteral("/keys/release.pk8"), QStringLiteral("/keys/release.pk8"));
        row(S::KeyFilePassword, "sign.KeyFilePassword", "sign/KeyFilePassword", T::Text, noText,
            C::Sign, false, QStringLiteral("filepass1"), QStringLiteral("filepass1"));
        row(S::CertificateFile, "sign.CertificateFile", "sign/CertificateFile", T::Text, noText,
            C::Sign, false, QStringLiteral("/keys/release.crt.pem"),
            QStringLiteral("/keys/release.crt.pem"));
        row(S::TokenModule, "sign.TokenModule", "sign/TokenModule", T::Text, noText, C::Sign, false,
            QStringLiteral("/usr/lib/softhsm/libsofthsm2.so"),
            QStringLiteral("/usr/lib/softhsm/libsofthsm2.so"));
        row(S::TokenKey, "sign.TokenKey", "sign/TokenKey", T::Text, noText, C::Sign, false,
            QStringLiteral("pkcs11:token=release;object=release"),
            QStringLiteral("pkcs11:token=release;object=release"));
        row(S::TokenPin, "sign.TokenPin", "sign/TokenPin", T::Text, noText, C::Sign, false,
            QStringLiteral("123456"), QStringLiteral("123456"));
    }
    void settingRows()
    {
        QFETCH(int, setting);
        QFETCH(QString, key);
        QFETCH(QString, fileKey);
        QFETCH(int, type);
        QFETCH(QVariant, defaultValue);
        QFETCH(int, category);
        QFETCH(bool, firstRun);
        QFETCH(QVariant, written);
        QFETCH(QVariant, readBack);
        const auto id = static_cast<VaruSetting>(setting);
        // Looks the row up by id; everySettingPinned checks that row i carries id i.
        const VaruSettingRow &row = VaruSettingTable::row(id);
        QCOMPARE(static_cast<int>(row.id), setting);
        QCOMPARE(row.key, key);
        QCOMPARE(static_cast<int>(row.type), type);
        // Type and nullness are checked on their own, not only through QVariant equality.
        QCOMPARE(row.defaultValue.userType(), defaultValue.userType());
        QCOMPARE(row.defaultValue.isNull(), defaultValue.isNull());
        QCOMPARE(row.defaultValue, defaultValue);
        QCOMPARE(static_cast<int>(row.category), category);
        QCOMPARE(row.firstRun, firstRun);

        QCOMPARE(user()->value(id), defaultValue); // signed out
        // Each row gets its own account, for example row0 for OutputDir, so nothing stored by
        // another row or test can stand in for the default.
        const QString uin = QStringLiteral("row%1").arg(setting);
        user()->login(uin, QStringLiteral("k"));
        QCOMPARE(user()->value(id), defaultValue); // not stored yet
        user()->setValue(id, written);
        user()->logout();

        // The account file is JSON with slash-separated keys, which is what the fileKey column
        // holds.
        const QString file
            = QDir(mHome.path()).filePath(QStringLiteral("config/Varu/%1.db").arg(uin));
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(settings.readAll()).object();
        // The raw stored value must equal what was written, so any reshaping, such as the trailing
        // separator, happens on reading.
        QCOMPARE(json.value(fileKey).toVariant(), written);

        user()->login(uin, QStringLiteral("k"));
        // The type is checked so that a flag comes back as a bool, not as text.
        QCOMPARE(user()->value(id).userType(), readBack.userType());
        QCOMPARE(user()->value(id), readBack);
    }

    // Each setting has one row above, in the table's order.
    void everySettingPinned()
    {
        // Both values must equal the number of rows in settingRows_data, so adding a setting means
        // adding its row there.
        QCOMPARE(VaruSettingTable::count, 22);
        QCOMPARE(static_cast<int>(VaruSettingTable::rows().size()), 22);
        // Row i must carry id i, so the rows follow the enum's order with no gap.
        for (int i = 0; i < VaruSettingTable::count; ++i)
            QCOMPARE(static_cast<int>(VaruSettingTable::rows()[static_cast<size_t>(i)].id), i);
    }

    // A change to a record reaches the file at sign-out; the records are there for the
    // next sign-in, in this process and in a new one.
    void logoutSavesRecords()
    {
        user()->login(QStringLiteral("555"), QStringLiteral("k"));
        // Records AAA and BBB are added in that order.
        auto record = VaruFixtures::makeRecord(QStringLiteral("AAA"), 10);
        user()->apkRecords()->updateRecord(record);
        user()->apkRecords()->updateRecord(VaruFixtures::makeRecord(QStringLiteral("BBB"), 20));
        // The record is changed after being handed to the list; the saved file must still show the
        // change.
        record->setFileState(VaruApkInfo::FileState::Downloaded);
        user()->logout();
        // Logout empties the in-memory list, so the next count must come from the file.
        QCOMPARE(user()->apkRecords()->rowCount(), 0);

        const QString file = QDir(mHome.path()).filePath(QStringLiteral("config/Varu/555.db"));
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(settings.readAll()).object();
        // Each record is stored as JSON text inside a string value; records/1 holds the first
        // record added, AAA.
        const QJsonObject first = QJsonDocument::fromJson(
            json.value(QStringLiteral("records/1/content")).toString().toUtf8())
                                      .object();
        // The stored status must reflect the state change made after the record was added.
        QCOMPARE(first.value(QStringLiteral("status")).toInt(), 30);

        user()->login(QStringLiteral("555"), QStringLiteral("k"));
        QCOMPARE(user()->apkRecords()->rowCount(), 2);
        QCOMPARE(
            user()->apkRecords()->recordAt(0)->fileState(), VaruApkInfo::FileState::Downloaded);
        user()->logout();

        // A new process sees the same two records.
        QProcess child;
        // systemEnvironment() reads this process's environment at call time, so the child runs
        // under the same variables as the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        child.setProcessEnvironment(env);
        // Runs this same binary in its child mode, which main handles before any test runs.
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--count-records"), QStringLiteral("555")});
        // Waits up to 30 s; the child prints the md5s of the saved records comma-joined, oldest
        // first.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("AAA,BBB"));
    }
};

// A hand-written main instead of the QTest main macro, so the child mode is taken before QTest
// parses the arguments.
int main(int argc, char *argv[])
{
    // Created first, because both modes use the model and its records.
    QCoreApplication app(argc, argv);
    // Child mode: sign in and print the md5s of the account's records, oldest first.
    if (argc == 3 && qstrcmp(argv[1], "--count-records") == 0) {
        // Any non-empty session key signs in; an empty one would not, as
        // emptySessionKeyIsNotSignedIn shows.
        VaruUserModel::instance()->login(QString::fromLatin1(argv[2]), QStringLiteral("k"));
        QStringList md5s;
        VaruApkRecords *records = VaruUserModel::instance()->apkRecords();
        for (int row = 0; row < records->rowCount(); ++row)
            md5s << records->recordAt(row)->md5();
        printf("%s\n", qPrintable(md5s.join(QLatin1Char(','))));
        // Returns without running tests, so the parent reads only the md5 line.
        return 0;
    }
    TestUserModel test;
    // Otherwise this is the normal test run, with QTest reading the command line.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_usermodel.moc"
