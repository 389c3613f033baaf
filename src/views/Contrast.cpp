// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Contrast.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace wharvel {

namespace {

double channel(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor& from, const QColor& to, double amount)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    // Eight bits a channel, as it is drawn: a contrast met at finer precision could be lost
    // on screen.
    auto channelOf = [amount](double from, double to) {
        return std::clamp(static_cast<int>(std::lround((from + (to - from) * amount) * 255)), 0,
                          255);
    };
    return QColor(channelOf(a.redF(), b.redF()), channelOf(a.greenF(), b.greenF()),
                  channelOf(a.blueF(), b.blueF()));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor composited(const QColor& color, const QColor& background)
{
    QColor opaque = background.toRgb();
    opaque.setAlphaF(1.0f);
    return mix(opaque, QColor(color.red(), color.green(), color.blue()), color.alphaF());
}

QColor readableOn(const QColor& color, const QColor& background, double minimum)
{
    const QColor base = composited(color, background);
    if (contrastRatio(base, background) >= minimum)
        return base;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor target =
        contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
    // The smallest step towards the target that reads well enough, so the hue stays.
    for (int step = 1; step <= 20; ++step) {
        const QColor candidate = mix(base, target, step / 20.0);
        if (contrastRatio(candidate, background) >= minimum)
            return candidate;
    }
    return target;
}

QColor errorTextColor(const QPalette& palette)
{
    return readableOn(QColor(0xd0, 0x30, 0x30), palette.color(QPalette::Window));
}

QColor accentTextColor(const QPalette& palette, const QColor& background)
{
    return readableOn(palette.color(QPalette::Highlight), background);
}

QColor secondaryTextColor(const QColor& text, const QColor& background, double alpha)
{
    QColor faded = text;
    faded.setAlphaF(static_cast<float>(alpha));
    return readableOn(faded, background);
}

void setTextOpacity(QWidget* widget, double alpha, QPalette::ColorRole background)
{
    QPalette pal = widget->palette();
    const QColor text = pal.color(QPalette::WindowText);
    pal.setColor(QPalette::WindowText, secondaryTextColor(text, pal.color(background), alpha));
    widget->setPalette(pal);
}

} // namespace wharvel
