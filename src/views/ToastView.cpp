// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ToastView.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include "views/Contrast.h"
#include "views/Icons.h"

namespace wharvel {

namespace {

constexpr int shadowMargin = 12; // room around the capsule for its shadow
constexpr int bottomGap = 16;
constexpr int animationMs = 250;

} // namespace

ToastView::ToastView(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)),
      m_opacity(new QGraphicsOpacityEffect(this)),
      m_fade(new QPropertyAnimation(m_opacity, "opacity", this)),
      m_slide(new QPropertyAnimation(this, "pos", this))
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(shadowMargin + 16, shadowMargin + 8, shadowMargin + 16,
                            shadowMargin + 8);
    row->setSpacing(8);
    row->addWidget(m_icon);
    row->addWidget(m_text);
    // The symbol is decorative: the capsule is read as its message alone.
    m_icon->setAccessibleName(QString());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setObjectName(QStringLiteral("toastText"));
    setGraphicsEffect(m_opacity);
    m_opacity->setOpacity(1.0);
    m_fade->setDuration(animationMs);
    m_slide->setDuration(animationMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_opacity->opacity() < 0.01)
            hide();
    });
    if (parent)
        parent->installEventFilter(this);
    hide();
}

void ToastView::setMessage(const QString& message, bool isError)
{
    m_isError = isError;
    m_text->setText(message);
    const int side = fontMetrics().height();
    m_icon->setPixmap(symbolIcon(isError ? Symbol::quit : Symbol::success).pixmap(side, side));
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText,
                 isError ? errorTextColor(palette()) : palette().color(QPalette::WindowText));
    m_text->setPalette(pal);
    setAccessibleName(message);
    adjustSize();
    reposition();
    update();
}

QString ToastView::message() const
{
    return m_text->text();
}

void ToastView::setReduceTransparency(bool on)
{
    m_reduceTransparency = on;
    update();
}

QPoint ToastView::restingPosition() const
{
    if (!parentWidget())
        return pos();
    const QSize s = sizeHint();
    return {(parentWidget()->width() - s.width()) / 2,
            parentWidget()->height() - s.height() - bottomGap + shadowMargin};
}

void ToastView::reposition()
{
    resize(sizeHint());
    if (m_slide->state() != QAbstractAnimation::Running)
        move(restingPosition());
}

void ToastView::present(bool reduceMotion)
{
    m_fade->stop();
    m_slide->stop();
    resize(sizeHint());
    const QPoint rest = restingPosition();
    if (!isVisible())
        m_opacity->setOpacity(0.0);
    show();
    raise();
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(1.0);
    m_fade->start();
    if (reduceMotion) {
        move(rest);
    } else {
        m_slide->setStartValue(
            QPoint(rest.x(), parentWidget() ? parentWidget()->height() : rest.y()));
        m_slide->setEndValue(rest);
        m_slide->start();
    }
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
}

void ToastView::dismiss(bool reduceMotion)
{
    if (!isVisible())
        return;
    m_fade->stop();
    m_slide->stop();
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(0.0);
    m_fade->start();
    if (!reduceMotion && parentWidget()) {
        m_slide->setStartValue(pos());
        m_slide->setEndValue(QPoint(pos().x(), parentWidget()->height()));
        m_slide->start();
    }
}

void ToastView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule =
        QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // A soft shadow 4 pixels below: black at about 15 % opacity, spread over 8 pixels.
    for (int i = 8; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(capsule.adjusted(-i / 2.0, -i / 2.0 + 4, i / 2.0, i / 2.0 + 4),
                              8 + i / 2.0, 8 + i / 2.0);
        p.fillPath(shadow, QColor(0, 0, 0, 38 / 8));
    }
    QPainterPath path;
    path.addRoundedRect(capsule, 8, 8);
    QColor fill;
    if (m_reduceTransparency) {
        fill = m_isError ? QColor(255, 59, 48) : QColor(52, 199, 89);
        fill.setAlphaF(0.15);
        p.fillPath(path, palette().color(QPalette::Window));
    } else {
        fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.92);
    }
    p.fillPath(path, fill);
    p.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    p.drawPath(path);
}

bool ToastView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        reposition();
    return QWidget::eventFilter(watched, event);
}

} // namespace wharvel
