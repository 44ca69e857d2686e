#include "core/usermodel.h"
#include "service/request.h"
#include "tests/fixtures/fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A step that sends nothing.
class IdleRequest : public VaruRequest
{
public:
    IdleRequest() { mPath = QStringLiteral("/idle"); }
    int requests = 0;

protected:
    void doRequest() override { ++requests; }
};
} // namespace

class TestRequest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;

private slots:
    void initTestCase() { VaruFixtures::isolateUserFolders(mHome); }
    void cleanup() { VaruUserModel::instance()->logout(); }

    void signalsOnlyOnChange()
    {
        IdleRequest request;
        QSignalSpy status(&request, &VaruRequest::sigRequestStatusChanged);
        QSignalSpy code(&request, &VaruRequest::sigRequestErrorCodeChanged);
        request.setStatus(0);
        request.setErrorCode(VaruRequest::RequestError::NoError);
        QCOMPARE(status.count() + code.count(), 0);
        request.setStatus(1);
        request.setErrorCode(VaruRequest::RequestError::HardenRequest);
        QCOMPARE(status.takeFirst(), (QList<QVariant>{request.seq(), 1, 0}));
        const QList<QVariant> changed = code.takeFirst();
        QCOMPARE(changed.at(0).toInt(), request.seq());
        QCOMPARE(qvariant_cast<VaruRequest::RequestError>(changed.at(1)),
            VaruRequest::RequestError::HardenRequest);
        QCOMPARE(request.errorString(), QStringLiteral("请求加固失败"));
    }

    void consecutiveSequenceNumbers()
    {
        IdleRequest first;
        IdleRequest second;
        QCOMPARE(second.seq(), first.seq() + 1);
    }

    void startOnlyFromPendingOrCancelled_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("endStatus");
        QTest::newRow("none") << int(VaruRequest::StatusNone) << int(VaruRequest::StatusNone);
        QTest::newRow("running") << int(VaruRequest::StatusRunning)
                                 << int(VaruRequest::StatusRunning);
        QTest::newRow("finished") << int(VaruRequest::StatusFinished)
                                  << int(VaruRequest::StatusFinished);
        QTest::newRow("failed") << int(VaruRequest::StatusFailed) << int(VaruRequest::StatusFailed);
        QTest::newRow("pending: sends nothing, fails with 0")
            << int(VaruRequest::StatusPending) << int(VaruRequest::StatusFailed);
        QTest::newRow("cancelled: sends nothing, fails with 0")
            << int(VaruRequest::StatusCanceled) << int(VaruRequest::StatusFailed);
    }
    void startOnlyFromPendingOrCancelled()
    {
        QFETCH(int, status);
        QFETCH(int, endStatus);
        VaruUserModel::instance()->login(QStringLiteral("1"), QStringLiteral("k"));
        IdleRequest request;
        request.setStatus(status);
        QVERIFY(!request.start());
        QCOMPARE(request.status(), endStatus);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::NoError);
        QCOMPARE(request.requests, (status == 1 || status == 3) ? 1 : 0);
    }

    void startSignedOut()
    {
        IdleRequest request;
        QVERIFY(!request.start());
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::NotLoggedIn);
        QCOMPARE(request.status(), int(VaruRequest::StatusFailed));
        QCOMPARE(request.errorString(), QStringLiteral("用户未登录"));
        QCOMPARE(request.requests, 0);
    }

    void cancelWithoutReply()
    {
        IdleRequest request;
        request.setStatus(1);
        request.cancel();
        QCOMPARE(request.status(), 3);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::NoError);
    }
};

QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
