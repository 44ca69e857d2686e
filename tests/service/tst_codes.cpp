// Every code the pages, the task records and varu --json show, pinned by its number and its
// words, and how one layer's codes become the next one's, by name.
#include "service/apkpackandsignrequest.h"
#include "tasks/apkinfo.h"
#include "tools/packtool.h"
#include "tools/signtool.h"

#include <QtTest>

Q_DECLARE_METATYPE(VaruApkError)

class TestCodes : public QObject
{
    Q_OBJECT

private slots:
    void toolCodes_data()
    {
        QTest::addColumn<bool>("packing");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("sign: done") << false << int(VaruSignTool::NoError) << 0 << "签名成功:)";
        QTest::newRow("sign: busy")
            << false << int(VaruSignTool::Busy) << 1 << "正在签名中，请稍候再试...";
        QTest::newRow("sign: failed")
            << false << int(VaruSignTool::SignFailed) << -1 << "签名失败:(";
        QTest::newRow("sign: arguments")
            << false << int(VaruSignTool::BadArguments) << -2 << "参数错误";
        QTest::newRow("sign: password")
            << false << int(VaruSignTool::WrongPassword) << -5 << "Keystore密码错误";
        QTest::newRow("sign: apk")
            << false << int(VaruSignTool::CannotOpenApk) << -6 << "无法打开APK文件";
        QTest::newRow("pack: done") << true << int(VaruPackTool::NoError) << 0 << "打包成功:)";
        QTest::newRow("pack: busy")
            << true << int(VaruPackTool::Busy) << 1 << "正在打包中，请稍候再试...";
        QTest::newRow("pack: failed")
            << true << int(VaruPackTool::PackFailed) << -1 << "打包失败:(";
        QTest::newRow("pack: arguments")
            << true << int(VaruPackTool::BadArguments) << -2 << "参数错误";
        QTest::newRow("pack: channels")
            << true << int(VaruPackTool::ChannelConfig) << -5 << "渠道信息配置错误";
        QTest::newRow("pack: apk")
            << true << int(VaruPackTool::CannotOpenApk) << -6 << "无法打开APK文件";
        QTest::newRow("pack: meta-data")
            << true << int(VaruPackTool::KeyMissing) << -7 << "未找到Android Name";
        QTest::newRow("pack: signing") << true << int(VaruPackTool::SignFailed) << -8 << "签名失败";
    }
    void toolCodes()
    {
        QFETCH(bool, packing);
        QFETCH(int, code);
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(code, number);
        QCOMPARE(packing ? VaruPackTool::errorText(code) : VaruSignTool::errorText(code), text);
    }

    // The task's error, as the record stores it and the row's tooltip shows it.
    void requestCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("connection")
            << int(VaruRequest::ErrorServerConnection) << 1 << "服务器连接异常";
        QTest::newRow("network") << int(VaruRequest::ErrorNetwork) << 3 << "网络异常";
        QTest::newRow("reinforce refused")
            << int(VaruRequest::ErrorReinforceRequest) << 105 << "请求加固失败";
        QTest::newRow("reinforce failed")
            << int(VaruRequest::ErrorReinforceFailed) << 107 << "加固失败";
        QTest::newRow("pack: apk")
            << int(VaruRequest::ErrorPackOpenApk) << 119 << "签名打包失败，无法打开apk文件";
        QTest::newRow("pack: password")
            << int(VaruRequest::ErrorPackAliasPassword) << 120 << "签名打包失败，别名密码错误";
        QTest::newRow("pack: channels")
            << int(VaruRequest::ErrorPackChannelConfig) << 122 << "签名打包失败，渠道信息配置错误";
        QTest::newRow("pack: signing")
            << int(VaruRequest::ErrorPackSign) << 123 << "签名打包失败，签名失败";
        QTest::newRow("pack: packing")
            << int(VaruRequest::ErrorPackChannels) << 124 << "签名打包失败，多渠道打包失败";
        QTest::newRow("file changed")
            << int(VaruRequest::ErrorFileChanged) << 126 << "文件已改变，请重新添加";
    }
    void requestCodes()
    {
        QFETCH(int, code);
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(code, number);
        QCOMPARE(VaruRequest::errorString(code), text);
    }

    // The states a task record stores.
    void storedStates()
    {
        QCOMPARE(int(VaruApkInfo::FileNone), 0);
        QCOMPARE(int(VaruApkInfo::FileWaiting), 1);
        QCOMPARE(int(VaruApkInfo::FileUploaded), 10);
        QCOMPARE(int(VaruApkInfo::FileReinforced), 20);
        QCOMPARE(int(VaruApkInfo::FileDownloaded), 30);
        QCOMPARE(int(VaruApkInfo::FileCompleted), 40);
        QCOMPARE(int(VaruApkInfo::TaskFailed), -1);
        QCOMPARE(int(VaruApkInfo::TaskCompleted), 4);
    }

    // From the engine to the tools, and from the tools to the task's step, by name.
    void engineToTools_data()
    {
        QTest::addColumn<VaruApkError>("error");
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("pack");
        QTest::newRow("none") << VaruApkError::None << int(VaruSignTool::NoError)
                              << int(VaruPackTool::NoError);
        QTest::newRow("cannot read") << VaruApkError::CannotRead << int(VaruSignTool::CannotOpenApk)
                                     << int(VaruPackTool::CannotOpenApk);
        QTest::newRow("not an APK") << VaruApkError::NotAnApk << int(VaruSignTool::CannotOpenApk)
                                    << int(VaruPackTool::CannotOpenApk);
        QTest::newRow("key refused") << VaruApkError::KeyRefused << int(VaruSignTool::SignFailed)
                                     << int(VaruPackTool::SignFailed);
        QTest::newRow("signing") << VaruApkError::SigningFailed << int(VaruSignTool::SignFailed)
                                 << int(VaruPackTool::SignFailed);
        QTest::newRow("writing") << VaruApkError::WriteFailed << int(VaruSignTool::SignFailed)
                                 << int(VaruPackTool::PackFailed);
        QTest::newRow("too large") << VaruApkError::TooLarge << int(VaruSignTool::SignFailed)
                                   << int(VaruPackTool::PackFailed);
    }
    void engineToTools()
    {
        QFETCH(VaruApkError, error);
        QFETCH(int, sign);
        QFETCH(int, pack);
        QCOMPARE(int(VaruSignTool::codeOf(error)), sign);
        QCOMPARE(int(VaruPackTool::codeOf(error)), pack);
    }

    void toolsToStep_data()
    {
        QTest::addColumn<bool>("packing");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("error");
        QTest::newRow("pack: channels")
            << true << int(VaruPackTool::ChannelConfig) << int(VaruRequest::ErrorPackChannelConfig);
        QTest::newRow("pack: meta-data")
            << true << int(VaruPackTool::KeyMissing) << int(VaruRequest::ErrorPackChannelConfig);
        QTest::newRow("pack: apk")
            << true << int(VaruPackTool::CannotOpenApk) << int(VaruRequest::ErrorPackOpenApk);
        QTest::newRow("pack: failed")
            << true << int(VaruPackTool::PackFailed) << int(VaruRequest::ErrorPackChannels);
        QTest::newRow("pack: signing")
            << true << int(VaruPackTool::SignFailed) << int(VaruRequest::ErrorPackSign);
        QTest::newRow("pack: busy")
            << true << int(VaruPackTool::Busy) << int(VaruRequest::ErrorPackSign);
        QTest::newRow("sign: password") << false << int(VaruSignTool::WrongPassword)
                                        << int(VaruRequest::ErrorPackAliasPassword);
        QTest::newRow("sign: apk")
            << false << int(VaruSignTool::CannotOpenApk) << int(VaruRequest::ErrorPackOpenApk);
        QTest::newRow("sign: failed")
            << false << int(VaruSignTool::SignFailed) << int(VaruRequest::ErrorPackSign);
    }
    void toolsToStep()
    {
        QFETCH(bool, packing);
        QFETCH(int, code);
        QFETCH(int, error);
        QCOMPARE(int(packing ? VaruApkPackAndSignRequest::errorOfPack(code)
                             : VaruApkPackAndSignRequest::errorOfSign(code)),
            error);
    }
};

QTEST_GUILESS_MAIN(TestCodes)
#include "tst_codes.moc"
