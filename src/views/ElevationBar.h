// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace wharvel {

class ElevationViewModel;

// The strip over the local ports list that says whose processes the list shows: while
// elevated, a marker with a way back to the user's own view; while authenticating, that it
// waits for the password; after a failure, why, until dismissed. Hidden when it has
// nothing to say.
class ElevationBar final : public QWidget
{
    Q_OBJECT

public:
    explicit ElevationBar(ElevationViewModel* elevation, QWidget* parent = nullptr);

    // For tests and assistive technologies.
    QString text() const;
    QPushButton* stopButton() const { return m_stop; }
    QToolButton* dismissButton() const { return m_dismiss; }
    // Whether the elevated marker (not a message) is what the bar shows.
    bool showsMarker() const { return m_showsMarker; }

private:
    void update();

    QPointer<ElevationViewModel> m_elevation;
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_stop;
    QToolButton* m_dismiss;
    bool m_showsMarker = false;
};

} // namespace wharvel
