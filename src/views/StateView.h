// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "views/Icons.h"

class QLabel;
class QPushButton;

namespace wharvel {

// A centred placeholder: a large symbol, a title, a description and an optional action.
class StateView final : public QWidget
{
    Q_OBJECT

public:
    StateView(Symbol symbol, const QString& title, const QString& description,
              QWidget* parent = nullptr);

    void setDescription(const QString& description);
    // Adds the action button (once).
    QPushButton* addAction(const QString& text);

    QString title() const;
    QString description() const;
    QPushButton* actionButton() const { return m_action; }

private:
    QLabel* m_title;
    QLabel* m_description;
    QPushButton* m_action = nullptr;
};

} // namespace wharvel
