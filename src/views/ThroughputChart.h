// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <chrono>
#include <vector>

#include "viewmodels/ProcessDetailViewModel.h"

namespace wharvel {

// A small line chart of a process's throughput over the last few minutes: sent and received
// bytes per second, the newest sample at the right edge, scaled to the largest rate shown.
// Drawn with QPainter straight from the samples: two polylines and a label per refresh.
class ThroughputChart final : public QWidget
{
    Q_OBJECT

public:
    using Sample = ProcessDetailViewModel::ThroughputSample;

    explicit ThroughputChart(QWidget* parent = nullptr);

    // Replaces the series (oldest first) and repaints; `window` is the time the width spans.
    void setSamples(std::vector<Sample> samples,
                    std::chrono::nanoseconds window = ProcessDetailViewModel::throughputWindow);
    const std::vector<Sample>& samples() const { return m_samples; }

    // The colours of the two lines, for tests that look at the drawing.
    static QColor sentColor();
    static QColor receivedColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateDescription();

    std::vector<Sample> m_samples;
    std::chrono::nanoseconds m_window;
    double m_peak = 0;
};

} // namespace wharvel
