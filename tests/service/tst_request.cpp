/*
 * Checks the base VaruRequest through IdleRequest, a subclass whose doRequest() only counts its
 * calls. The tests cover status and error signals, sequence numbers, which statuses start()
 * accepts, the sign-in check and cancelling. cleanup() signs out after each test, so a test that
 * needs a signed-in user logs in itself.
 */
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
    // The path is never used: doRequest() sends nothing.
    IdleRequest() { mPath = QStringLiteral("/idle"); }
    // Counts doRequest() calls, so tests can tell whether start() got as far as sending.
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
    // mHome is a member, so the folder handed to isolateUserFolders stays for the whole run.
    void initTestCase() { VaruFixtures::isolateUserFolders(mHome); }
    void cleanup() { VaruUserModel::instance()->logout(); }

    void signalsOnlyOnChange()
    {
        IdleRequest request;
        QSignalSpy status(&request, &VaruRequest::sigRequestStatusChanged);
        QSignalSpy code(&request, &VaruRequest::sigRequestErrorCodeChanged);
        // Setting the values the request already has emits nothing.
        request.setStatus(VaruRequest::RequestStatus::None);
        request.setErrorCode(VaruRequest::RequestError::NoError);
        QCOMPARE(status.count() + code.count(), 0);
        request.setStatus(VaruRequest::RequestStatus::Pending);
        request.setErrorCode(VaruRequest::RequestError::HardenRequest);
        // The status signal carries the sequence number, the new status and then the old one.
        QCOMPARE(status.takeFirst(),
            (QList<QVariant>{request.seq(),
                QVariant::fromValue(VaruRequest::RequestStatus::Pending),
                QVariant::fromValue(VaruRequest::RequestStatus::None)}));
        // The error signal carries the sequence number and the new code; errorString() follows
        // from the code.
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
        // Each new request takes the next sequence number, so tests compare seq values with each
        // other, never with fixed numbers.
        QCOMPARE(second.seq(), first.seq() + 1);
    }

    void startOnlyFromPendingOrCancelled_data()
    {
        QTest::addColumn<VaruRequest::RequestStatus>("status");
        QTest::addColumn<VaruRequest::RequestStatus>("endStatus");
        QTest::newRow("none") << VaruRequest::RequestStatus::None
                              << VaruRequest::RequestStatus::None;
        QTest::newRow("running") << VaruRequest::RequestStatus::Running
                                 << VaruRequest::RequestStatus::Running;
        QTest::newRow("finished") << VaruRequest::RequestStatus::Finished
                                  << VaruRequest::RequestStatus::Finished;
        QTest::newRow("failed") << VaruRequest::RequestStatus::Failed
                                << VaruRequest::RequestStatus::Failed;
        QTest::newRow("pending: sends nothing, fails with 0")
            << VaruRequest::RequestStatus::Pending << VaruRequest::RequestStatus::Failed;
        QTest::newRow("cancelled: sends nothing, fails with 0")
            << VaruRequest::RequestStatus::Canceled << VaruRequest::RequestStatus::Failed;
    }
    void startOnlyFromPendingOrCancelled()
    {
        QFETCH(VaruRequest::RequestStatus, status);
        QFETCH(VaruRequest::RequestStatus, endStatus);
        // Signed in, so the sign-in check cannot be why start() fails.
        VaruUserModel::instance()->login(QStringLiteral("1"), QStringLiteral("k"));
        IdleRequest request;
        request.setStatus(status);
        // start() returns false in every row: from Pending or Canceled it calls doRequest() once,
        // and since IdleRequest sends nothing the request ends Failed with NoError; any other
        // status is left as it was and nothing is called.
        QVERIFY(!request.start());
        QCOMPARE(request.status(), endStatus);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::NoError);
        QCOMPARE(request.requests,
            (status == VaruRequest::RequestStatus::Pending
                || status == VaruRequest::RequestStatus::Canceled)
                ? 1
                : 0);
    }

    void startSignedOut()
    {
        // Signed out by cleanup(), so start() fails with NotLoggedIn before doRequest() is
        // reached.
        IdleRequest request;
        QVERIFY(!request.start());
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::NotLoggedIn);
        QCOMPARE(request.status(), VaruRequest::RequestStatus::Failed);
        QCOMPARE(request.errorString(), QStringLiteral("用户未登录"));
        QCOMPARE(request.requests, 0);
    }

    void cancelWithoutReply()
    {
        IdleRequest request;
        request.setStatus(VaruRequest::RequestStatus::Pending);
        // Cancelling a request that never sent gives Canceled with no error code.
        request.cancel();
        QCOMPARE(request.status(), VaruRequest::RequestStatus::Canceled);
        QCOMPARE(request.errorCode(), VaruRequest::RequestError::NoError);
    }
};

QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
