// Every code the pages, the task records and varu --json show, pinned by its number and its
// words, and how one layer's codes become the next one's, by name.
#include "service/apkpackandsignrequest.h"
#include "tasks/apkinfo.h"
#include "tools/packtool.h"
#include "tools/signtool.h"

#include <QtTest>

// Lets VaruApkError be a QTest data column and go through QFETCH.
Q_DECLARE_METATYPE(VaruApkError)

class TestCodes : public QObject
{
    Q_OBJECT

private slots:
    void signCodes_data()
    {
        QTest::addColumn<VaruSignTool::Error>("code");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        // The sign tool's codes skip -3 and -4; each number is pinned with its exact text.
        QTest::newRow("done") << VaruSignTool::Error::NoError << 0 << "签名成功";
        QTest::newRow("busy") << VaruSignTool::Error::Busy << 1 << "正在签名中，请稍候再试...";
        QTest::newRow("failed") << VaruSignTool::Error::SignFailed << -1 << "签名失败";
        QTest::newRow("arguments") << VaruSignTool::Error::BadArguments << -2 << "参数错误";
        QTest::newRow("password") << VaruSignTool::Error::WrongPassword << -5 << "Keystore密码错误";
        QTest::newRow("apk") << VaruSignTool::Error::CannotOpenApk << -6 << "无法打开APK文件";
    }
    void signCodes()
    {
        QFETCH(VaruSignTool::Error, code);
        QFETCH(int, number);
        QFETCH(QString, text);
        // The cast pins the enum's number, so renumbering a code fails here.
        QCOMPARE(static_cast<int>(code), number);
        QCOMPARE(VaruSignTool::errorText(code), text);
    }

    void packCodes_data()
    {
        QTest::addColumn<VaruPackTool::Error>("code");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        // The pack tool shares 0, 1, -1, -2 and -6 with the sign tool, but -5 means a channel
        // error here, not a wrong password.
        QTest::newRow("done") << VaruPackTool::Error::NoError << 0 << "打包成功";
        QTest::newRow("busy") << VaruPackTool::Error::Busy << 1 << "正在打包中，请稍候再试...";
        QTest::newRow("failed") << VaruPackTool::Error::PackFailed << -1 << "打包失败";
        QTest::newRow("arguments") << VaruPackTool::Error::BadArguments << -2 << "参数错误";
        QTest::newRow("channels") << VaruPackTool::Error::ChannelConfig << -5 << "渠道信息配置错误";
        QTest::newRow("apk") << VaruPackTool::Error::CannotOpenApk << -6 << "无法打开APK文件";
        QTest::newRow("meta-data") << VaruPackTool::Error::KeyMissing << -7 << "未找到Android Name";
        QTest::newRow("signing") << VaruPackTool::Error::SignFailed << -8 << "签名失败";
    }
    void packCodes()
    {
        QFETCH(VaruPackTool::Error, code);
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(static_cast<int>(code), number);
        QCOMPARE(VaruPackTool::errorText(code), text);
    }

    // The task's error, as the record stores it and the row's tooltip shows it.
    void requestCodes_data()
    {
        QTest::addColumn<VaruRequest::RequestError>("code");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        // Request codes are sparse: 1 and 3 for network trouble, and 105 and up for the hardening
        // and packing steps.
        QTest::newRow("connection")
            << VaruRequest::RequestError::ServerConnection << 1 << "服务器连接异常";
        QTest::newRow("network") << VaruRequest::RequestError::Network << 3 << "网络异常";
        QTest::newRow("reinforce refused")
            << VaruRequest::RequestError::HardenRequest << 105 << "请求加固失败";
        QTest::newRow("reinforce failed")
            << VaruRequest::RequestError::HardenFailed << 107 << "加固失败";
        QTest::newRow("pack: apk")
            << VaruRequest::RequestError::PackOpenApk << 119 << "签名打包失败，无法打开apk文件";
        QTest::newRow("pack: password")
            << VaruRequest::RequestError::PackAliasPassword << 120 << "签名打包失败，别名密码错误";
        QTest::newRow("pack: channels") << VaruRequest::RequestError::PackChannelConfig << 122
                                        << "签名打包失败，渠道信息配置错误";
        QTest::newRow("pack: signing")
            << VaruRequest::RequestError::PackSign << 123 << "签名打包失败，签名失败";
        QTest::newRow("pack: packing")
            << VaruRequest::RequestError::PackChannels << 124 << "签名打包失败，多渠道打包失败";
        QTest::newRow("file changed")
            << VaruRequest::RequestError::FileChanged << 126 << "文件已改变，请重新添加";
    }
    void requestCodes()
    {
        QFETCH(VaruRequest::RequestError, code);
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(static_cast<int>(code), number);
        // The text comes from errorString, not errorText as in the tool tests.
        QCOMPARE(VaruRequest::errorString(code), text);
    }

    // The states a task record stores.
    void storedStates()
    {
        // FileState steps by 10 from Uploaded to Completed, while TaskState uses -1 for failure
        // and 4 for completion.
        QCOMPARE(int(VaruApkInfo::FileState::None), 0);
        QCOMPARE(int(VaruApkInfo::FileState::Waiting), 1);
        QCOMPARE(int(VaruApkInfo::FileState::Uploaded), 10);
        QCOMPARE(int(VaruApkInfo::FileState::Hardened), 20);
        QCOMPARE(int(VaruApkInfo::FileState::Downloaded), 30);
        QCOMPARE(int(VaruApkInfo::FileState::Completed), 40);
        QCOMPARE(int(VaruApkInfo::TaskState::Failed), -1);
        QCOMPARE(int(VaruApkInfo::TaskState::Completed), 4);
    }

    // From the engine to the tools, by name, and the reason the window shows.
    void engineToTools_data()
    {
        using Sign = VaruSignTool::Error;
        using Pack = VaruPackTool::Error;
        QTest::addColumn<VaruApkError>("error");
        QTest::addColumn<VaruSignTool::Error>("sign");
        QTest::addColumn<VaruPackTool::Error>("pack");
        QTest::addColumn<QString>("reason");
        // None maps to both tools' NoError and has empty reason text.
        QTest::newRow("none") << VaruApkError::None << Sign::NoError << Pack::NoError << "";
        // Every read error becomes CannotOpenApk in both tools.
        QTest::newRow("cannot read") << VaruApkError::CannotRead << Sign::CannotOpenApk
                                     << Pack::CannotOpenApk << "文件不存在或无法读取";
        QTest::newRow("not an APK") << VaruApkError::NotAnApk << Sign::CannotOpenApk
                                    << Pack::CannotOpenApk << "不是Android可读取的APK文件";
        QTest::newRow("no manifest")
            << VaruApkError::NoManifest << Sign::CannotOpenApk << Pack::CannotOpenApk
            << "APK中没有可读取的AndroidManifest.xml";
        QTest::newRow("input changed") << VaruApkError::SourceChanged << Sign::CannotOpenApk
                                       << Pack::CannotOpenApk << "APK在读取过程中被修改";
        QTest::newRow("damaged entry") << VaruApkError::DamagedEntry << Sign::CannotOpenApk
                                       << Pack::CannotOpenApk << "APK中有文件已损坏";
        // Key and signing errors become SignFailed in both tools.
        QTest::newRow("EC key, old APK")
            << VaruApkError::EcKeyTooOld << Sign::SignFailed << Pack::SignFailed
            << "EC 密钥只能为 minSdkVersion ≥ 18 的 APK 签名";
        QTest::newRow("DSA key") << VaruApkError::KeyTypeRefused << Sign::SignFailed
                                 << Pack::SignFailed << "只能用 RSA 或 EC 密钥签名";
        QTest::newRow("signing") << VaruApkError::SigningFailed << Sign::SignFailed
                                 << Pack::SignFailed << "无法生成签名";
        QTest::newRow("not verified") << VaruApkError::NotVerified << Sign::SignFailed
                                      << Pack::SignFailed << "签名后的APK未通过校验";
        // Output errors are SignFailed for the sign tool but PackFailed for the pack tool.
        QTest::newRow("folder busy") << VaruApkError::FolderBusy << Sign::SignFailed
                                     << Pack::PackFailed << "另一个任务正在写入输出文件夹";
        QTest::newRow("writing") << VaruApkError::WriteFailed << Sign::SignFailed
                                 << Pack::PackFailed << "无法写入输出文件";
        QTest::newRow("disk full") << VaruApkError::DiskFull << Sign::SignFailed << Pack::PackFailed
                                   << "磁盘空间不足或超出文件大小限制";
        QTest::newRow("too large") << VaruApkError::TooLarge << Sign::SignFailed << Pack::PackFailed
                                   << "输出文件超过 4 GB，Android 无法读取";
    }
    void engineToTools()
    {
        QFETCH(VaruApkError, error);
        QFETCH(VaruSignTool::Error, sign);
        QFETCH(VaruPackTool::Error, pack);
        QFETCH(QString, reason);
        QCOMPARE(VaruSignTool::codeOf(error), sign);
        QCOMPARE(VaruPackTool::codeOf(error), pack);
        // The "why" detail must not show in text(); each reason is only its row's fixed words.
        const VaruFailureReason said = VaruFailureReason::ofApk(error, QStringLiteral("why"));
        QCOMPARE(said.text(), reason);
        // after() joins status and reason with one space, or returns the status alone when the
        // reason is empty: 签名失败 plus a non-empty reason gives "签名失败 <reason>".
        QCOMPARE(said.after(QStringLiteral("签名失败")),
            reason.isEmpty() ? QStringLiteral("签名失败") : "签名失败 " + reason);
    }

    // A reason the status already says is not said twice.
    void reasonNotRepeated()
    {
        const VaruFailureReason password
            = VaruFailureReason::ofKeystore(VaruSigningKeys::Result::WrongStorePassword,
                QStringLiteral("release"), QStringLiteral("x"));
        // A wrong store password gives the same words as the sign tool's WrongPassword text.
        QCOMPARE(password.text(), QStringLiteral("Keystore密码错误"));
        // When the status already equals the reason, after() returns the status unchanged.
        QCOMPARE(
            password.after(QStringLiteral("Keystore密码错误")), QStringLiteral("Keystore密码错误"));
        // A different status gets the reason appended after a space.
        QCOMPARE(password.after(QStringLiteral("签名打包失败，别名密码错误")),
            QStringLiteral("签名打包失败，别名密码错误 Keystore密码错误"));
    }

    void packToStep_data()
    {
        QTest::addColumn<VaruPackTool::Error>("code");
        QTest::addColumn<VaruRequest::RequestError>("error");
        QTest::newRow("channels") << VaruPackTool::Error::ChannelConfig
                                  << VaruRequest::RequestError::PackChannelConfig;
        // KeyMissing maps to the same step error as ChannelConfig.
        QTest::newRow("meta-data")
            << VaruPackTool::Error::KeyMissing << VaruRequest::RequestError::PackChannelConfig;
        QTest::newRow("apk") << VaruPackTool::Error::CannotOpenApk
                             << VaruRequest::RequestError::PackOpenApk;
        // A general pack failure maps to PackChannels (124), and Busy shares PackSign with signing
        // failures.
        QTest::newRow("failed") << VaruPackTool::Error::PackFailed
                                << VaruRequest::RequestError::PackChannels;
        QTest::newRow("signing") << VaruPackTool::Error::SignFailed
                                 << VaruRequest::RequestError::PackSign;
        QTest::newRow("busy") << VaruPackTool::Error::Busy << VaruRequest::RequestError::PackSign;
    }
    void packToStep()
    {
        QFETCH(VaruPackTool::Error, code);
        QFETCH(VaruRequest::RequestError, error);
        // errorOfPack picks the task's step error from a pack tool code.
        QCOMPARE(VaruApkPackAndSignRequest::errorOfPack(code), error);
    }

    void signToStep_data()
    {
        QTest::addColumn<VaruSignTool::Error>("code");
        QTest::addColumn<VaruRequest::RequestError>("error");
        // WrongPassword maps to the alias-password step error (120).
        QTest::newRow("password") << VaruSignTool::Error::WrongPassword
                                  << VaruRequest::RequestError::PackAliasPassword;
        QTest::newRow("apk") << VaruSignTool::Error::CannotOpenApk
                             << VaruRequest::RequestError::PackOpenApk;
        QTest::newRow("failed") << VaruSignTool::Error::SignFailed
                                << VaruRequest::RequestError::PackSign;
    }
    void signToStep()
    {
        QFETCH(VaruSignTool::Error, code);
        QFETCH(VaruRequest::RequestError, error);
        // errorOfSign picks the task's step error from a sign tool code; only these three codes
        // are covered.
        QCOMPARE(VaruApkPackAndSignRequest::errorOfSign(code), error);
    }
};

QTEST_GUILESS_MAIN(TestCodes)
#include "tst_codes.moc"
