// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ThroughputChart.h"

#include <QLocale>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>

namespace wharvel {

namespace {

QString rateText(double bytesPerSecond)
{
    return ThroughputChart::tr("%1/s").arg(QLocale().formattedDataSize(
        static_cast<qint64>(bytesPerSecond), 1, QLocale::DataSizeTraditionalFormat));
}

} // namespace

ThroughputChart::ThroughputChart(QWidget* parent)
    : QWidget(parent), m_window(ProcessDetailViewModel::throughputWindow)
{
    setAccessibleName(tr("Throughput"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateDescription();
}

QColor ThroughputChart::sentColor()
{
    return QColor(0x1E, 0x88, 0xE5);
}

QColor ThroughputChart::receivedColor()
{
    return QColor(0x43, 0xA0, 0x47);
}

QSize ThroughputChart::sizeHint() const
{
    return {240, fontMetrics().height() * 5};
}

QSize ThroughputChart::minimumSizeHint() const
{
    return {120, fontMetrics().height() * 4};
}

void ThroughputChart::setSamples(std::vector<Sample> samples, std::chrono::nanoseconds window)
{
    m_samples = std::move(samples);
    m_window = window.count() > 0 ? window : ProcessDetailViewModel::throughputWindow;
    m_peak = 0;
    for (const Sample& s : m_samples)
        m_peak = std::max({m_peak, s.sentPerSecond, s.receivedPerSecond});
    updateDescription();
    update();
}

void ThroughputChart::updateDescription()
{
    // Screen readers get the figures the lines show.
    if (m_samples.empty()) {
        setAccessibleDescription(tr("No traffic measured yet"));
        return;
    }
    const Sample& last = m_samples.back();
    setAccessibleDescription(
        tr("Now sending %1 and receiving %2; at most %3 in the last "
           "minutes")
            .arg(rateText(last.sentPerSecond), rateText(last.receivedPerSecond), rateText(m_peak)));
}

void ThroughputChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor grid = palette().color(QPalette::WindowText);
    grid.setAlphaF(0.15);
    painter.setPen(grid);
    painter.drawRoundedRect(frame, 4, 4);

    const int textHeight = fontMetrics().height();
    const QRectF plot = frame.adjusted(4, textHeight + 2, -4, -4);
    QColor label = palette().color(QPalette::WindowText);
    label.setAlphaF(0.6);
    painter.setPen(label);
    painter.drawText(frame.adjusted(6, 1, -6, 0), Qt::AlignLeft | Qt::AlignTop,
                     m_samples.empty() ? tr("No traffic measured yet") : rateText(m_peak));
    if (m_samples.size() < 2 || plot.width() <= 0 || plot.height() <= 0)
        return;

    const auto newest = m_samples.back().at;
    const double window = static_cast<double>(m_window.count());
    // An idle process draws flat lines at the bottom rather than dividing by zero.
    const double peak = m_peak > 0 ? m_peak : 1;
    const auto pointOf = [&](const Sample& s, double value) {
        const double age = static_cast<double>((newest - s.at).count()) / window;
        return QPointF(plot.right() - std::min(age, 1.0) * plot.width(),
                       plot.bottom() - value / peak * plot.height());
    };
    // One polyline per direction with a one-pixel cosmetic pen: the raster engine draws those
    // with its line rasterizer. Any wider antialiased pen goes through the stroker, which
    // builds and fills an outline: about 8 ms for two jagged 150-point lines, against 0.1.
    QPolygonF line(static_cast<qsizetype>(m_samples.size()));
    for (const bool sent : {false, true}) {
        for (std::size_t i = 0; i < m_samples.size(); ++i) {
            const Sample& s = m_samples[i];
            line[static_cast<qsizetype>(i)] =
                pointOf(s, sent ? s.sentPerSecond : s.receivedPerSecond);
        }
        QPen pen(sent ? sentColor() : receivedColor(), 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(line);
    }
}

} // namespace wharvel
