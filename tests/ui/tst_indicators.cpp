/*
 * Exercises the self-closing message and the page spinner on a bare QWidget page. A message must
 * close on its own, replace any earlier one and stay centred while the page is resized. The
 * spinner's bar colours, size, interval, roundness clamp and its start and stop effects on the
 * page are pinned to fixed numbers.
 */
#include "ui/indicator.h"
#include "ui/waitingspinnerwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

class TestIndicators : public QObject
{
    Q_OBJECT

private slots:
    // Two seconds shown, a quarter second of fading, then gone.
    void messageClosesItself()
    {
        QWidget page;
        page.resize(400, 300);
        page.show();
        QElapsedTimer clock;
        clock.start();
        QPointer<VaruIndicator> message
            = VaruIndicator::showMessage(&page, QStringLiteral("保存成功"));
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("保存成功"));
        QCOMPARE(message->property("level").toString(), QStringLiteral("HUD"));
        QTRY_VERIFY_WITH_TIMEOUT(message.isNull(), 10000);
        // The 1900 ms floor leaves 100 ms of slack under the two seconds for timer granularity.
        QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    }

    // A newer message takes an older one's place; one with a reason stays long enough to
    // be read.
    void oneMessageAtATime()
    {
        QWidget page;
        page.resize(400, 300);
        page.show();
        QPointer<VaruIndicator> first
            = VaruIndicator::showMessage(&page, QStringLiteral("保存成功"));
        QElapsedTimer clock;
        clock.start();
        QPointer<VaruIndicator> second = VaruIndicator::showMessage(
            &page, QStringLiteral("签名失败 EC 密钥只能为 minSdkVersion ≥ 18 的 APK 签名"));
        // The earlier message is gone at once rather than after its own fade, and only one
        // indicator child is left on the page.
        QVERIFY(first.isNull());
        QCOMPARE(page.findChildren<VaruIndicator *>().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 15000);
        // This longer text carries a reason, and it must last at least 3500 ms, well past the two
        // seconds of a plain message.
        QVERIFY2(clock.elapsed() >= 3500, qPrintable(QString::number(clock.elapsed())));
    }

    void staysCentred()
    {
        QWidget page;
        page.resize(400, 300);
        page.show();
        VaruIndicator *message
            = VaruIndicator::showMessage(&page, QStringLiteral("Keystore密码不合法"));
        QVERIFY(qAbs(message->geometry().center().x() - page.rect().center().x()) <= 1);
        QVERIFY(qAbs(message->geometry().center().y() - page.rect().center().y()) <= 1);
        page.resize(900, 700);
        // Re-centring follows the resize event, so the new position is polled rather than read at
        // once.
        QTRY_VERIFY(qAbs(message->geometry().center().x() - page.rect().center().x()) <= 1);
        QVERIFY(qAbs(message->geometry().center().y() - page.rect().center().y()) <= 1);
    }

    void barAlphas_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<double>("alpha");
        // Alpha falls by 0.225 for each step of distance from the brightest bar. Distance 2, for
        // example, gives 1 − 2 × 0.225 = 0.55, and from distance 4 on the value holds at a 0.1
        // floor.
        QTest::newRow("brightest") << 0 << 1.0;
        QTest::newRow("1") << 1 << 1 - 0.225;
        QTest::newRow("2") << 2 << 1 - 0.45;
        QTest::newRow("3") << 3 << 1 - 0.675;
        for (int d = 4; d <= 7; ++d)
            QTest::addRow("%d", d) << d << 0.1;
    }
    void barAlphas()
    {
        QFETCH(int, distance);
        QFETCH(double, alpha);
        QWidget page;
        WaitingSpinnerWidget *spinner = WaitingSpinnerWidget::createForPage(&page);
        QVERIFY(qAbs(spinner->barColor(distance).alphaF() - alpha) < 0.005);
        // Only alpha depends on distance, and every bar keeps the same RGB colour.
        QCOMPARE(spinner->barColor(distance).rgb(), QColor(QStringLiteral("#2174e5")).rgb());
    }

    void spinnerSetUp()
    {
        QWidget page;
        page.resize(200, 100);
        page.show();
        WaitingSpinnerWidget *spinner = WaitingSpinnerWidget::createForPage(&page);
        QCOMPARE(spinner->size(), QSize(24, 24));
        QCOMPARE(spinner->interval(), 79);
        QVERIFY(spinner->isHidden());
        // Roundness is clamped to 0..100, so 150 reads back as 100 and -5 as 0.
        spinner->setCornerRoundness(150);
        QCOMPARE(spinner->roundness(), 100.0);
        spinner->setCornerRoundness(-5);
        QCOMPARE(spinner->roundness(), 0.0);

        // While spinning, the spinner disables the page beneath it. The counter advances only on
        // the timer, which is why it is polled below.
        spinner->start();
        QVERIFY(spinner->isSpinning());
        QVERIFY(!page.isEnabled());
        // Centred on the page: (200/2 − 24/2, 100/2 − 24/2) = (88, 38).
        QCOMPARE(spinner->pos(), QPoint(100 - 12, 50 - 12));
        QTRY_VERIFY(spinner->counter() > 0);
        spinner->stop();
        QVERIFY(page.isEnabled());
        QVERIFY(spinner->isHidden());
        QCOMPARE(spinner->counter(), 0);
    }
};

QTEST_MAIN(TestIndicators)
#include "tst_indicators.moc"
