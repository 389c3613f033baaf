// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace wharvel {

// A transient message capsule: a check (or cross) symbol and a text on a rounded,
// shadowed background. Screen readers read it as its message; showing it raises an
// accessibility alert carrying the text.
class ToastView final : public QWidget
{
    Q_OBJECT

public:
    explicit ToastView(QWidget* parent = nullptr);

    void setMessage(const QString& message, bool isError = false);
    QString message() const;
    bool isError() const { return m_isError; }

    // Use a tinted instead of a translucent background.
    void setReduceTransparency(bool on);

    // Shows the toast over its parent's bottom edge and announces it. With reduceMotion
    // it only fades; otherwise it also slides in from the bottom edge.
    void present(bool reduceMotion);
    // Hides it the same way.
    void dismiss(bool reduceMotion);

    // Keeps the capsule centred 16 pixels above the parent's bottom edge.
    void reposition();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint restingPosition() const;

    QLabel* m_icon;
    QLabel* m_text;
    bool m_isError = false;
    bool m_reduceTransparency = false;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fade;
    QPropertyAnimation* m_slide;
};

} // namespace wharvel
