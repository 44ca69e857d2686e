/*
 * Shows short messages centred over a widget, or as a window of its own, and removes them after a
 * while. showMessage builds a level-0 indicator; only that level carries an opacity effect and
 * fades out when its timer fires. Because of WA_DeleteOnClose, closing an indicator also deletes
 * it. While shown, it watches its parent's events so that a resize re-centres it. Parentless
 * indicators share gCurrentTopLevel, so only one is on screen, and one of a higher level keeps its
 * place against a newer, lower one.
 */
#include "indicator.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The parentless indicator now shown. QPointer turns null by itself when that widget is deleted,
// and the destructor clears it as well.
QPointer<VaruIndicator> gCurrentTopLevel;
constexpr int kMessageTimeout = 2000;
constexpr int kLongestMessage = 8000;
constexpr int kFadeMs = 250;
} // namespace

VaruIndicator *VaruIndicator::showMessage(QWidget *target, const QString &text)
{
    // One message at a time: a newer one takes an older one's place.
    if (target) {
        // Only direct children of level 0 are removed, so indicators of other levels, or inside
        // nested widgets, stay.
        for (VaruIndicator *older :
            target->findChildren<VaruIndicator *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (older->mLevel == 0)
                delete older;
        }
    }
    // The timeout grows by 80 ms per character from a 600 ms base and is held between 2 and 8
    // seconds. For example, 10 characters give 1400, raised to 2000; 30 give 3000; 100 give 8600,
    // cut to 8000.
    auto *indicator = new VaruIndicator(0, target);
    // Long enough to read: a message that gives a reason stays longer.
    indicator->setTimeout(qBound(kMessageTimeout, 600 + int(text.size()) * 80, kLongestMessage));
    indicator->setText(text);
    indicator->show();
    return indicator;
}

VaruIndicator::VaruIndicator(int level, QWidget *parent) : QFrame(parent), mLevel(level)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // This filter is what lets a resize of the parent re-centre the indicator. eventFilter never
    // consumes the event.
    if (parent)
        parent->installEventFilter(this);
    if (mLevel == 0) {
        setProperty("level", QStringLiteral("HUD"));
        // Only level 0 gets the effect, so only it fades; fadeOut closes any other indicator at
        // once.
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(1.0);
        setGraphicsEffect(effect);
    }
    mCentral = new QFrame(this);
    mCentral->setObjectName(QStringLiteral("central"));
    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(mCentral);
    auto *inner = new QVBoxLayout(mCentral);
    inner->setSpacing(0);
    inner->setContentsMargins(15, 15, 15, 15);
    mLabel = new QLabel(mCentral);
    mLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mLabel->setAlignment(Qt::AlignCenter);
    mLabel->hide();
    inner->addWidget(mLabel);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(
        QStringLiteral("#central { background-color: rgba(0,0,0,200); border-radius: 4px; }"
                       "QLabel { color: white; font-size: 14px; }"));
}

VaruIndicator::~VaruIndicator()
{
    if (gCurrentTopLevel == this)
        gCurrentTopLevel = nullptr;
    // The timer has no parent, so it is stopped and released here rather than with the widget's
    // children.
    if (mTimer) {
        mTimer->stop();
        mTimer->deleteLater();
        mTimer = nullptr;
    }
}

void VaruIndicator::setText(const QString &text)
{
    mText = text;
    mLabel->setText(text);
    mLabel->show();
    // The size is fitted to the new text before centring, since alignedRect centres the current
    // size.
    adjustSize();
    updatePosition();
}

void VaruIndicator::updatePosition()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    QRect area = parent->rect();
    // A window is moved in screen coordinates, so the parent's rectangle is first shifted to its
    // global position. A child widget is placed in parent coordinates.
    if (isWindow())
        area.moveTopLeft(parent->mapToGlobal(QPoint(0, 0)));
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), area);
    move(placed.topLeft());
    raise();
}

bool VaruIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        updatePosition();
    return false;
}

void VaruIndicator::showEvent(QShowEvent *event)
{
    if (!parentWidget()) {
        // A parentless indicator yields to a shown one of higher level by closing itself, which
        // deletes it. Otherwise it closes the older one and takes its place.
        if (gCurrentTopLevel && gCurrentTopLevel != this && gCurrentTopLevel->level() > mLevel) {
            close();
            return;
        }
        if (gCurrentTopLevel && gCurrentTopLevel != this)
            gCurrentTopLevel->close();
        gCurrentTopLevel = this;
    }
    // The timer is made once, on the first show, so showing again does not restart the countdown.
    if (mLevel == 0 && !mTimer && mTimeout > 0) {
        mTimer = new QTimer;
        mTimer->setSingleShot(true);
        mTimer->setInterval(mTimeout);
        connect(mTimer, &QTimer::timeout, this, &VaruIndicator::fadeOut);
        mTimer->start();
    }
    QFrame::showEvent(event);
    updatePosition();
}

void VaruIndicator::fadeOut()
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        close();
        return;
    }
    // The animation belongs to the indicator and deletes itself when it stops. When it ends, it
    // closes the indicator, which deletes it.
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setDuration(kFadeMs);
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
