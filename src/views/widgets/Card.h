// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

namespace wharvel {

// A rounded card on the alternate background, named "card" (a style sheet selects it by
// that name).
class Card final : public QFrame
{
public:
    Card(QWidget* parent, int radius);
};

} // namespace wharvel
