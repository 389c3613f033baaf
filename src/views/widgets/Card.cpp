// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/widgets/Card.h"

namespace wharvel {

Card::Card(QWidget* parent, int radius) : QFrame(parent)
{
    setObjectName(QStringLiteral("card"));
    setAutoFillBackground(false);
    setStyleSheet(
        QStringLiteral("#card { background: palette(alternate-base); border-radius: %1px; }")
            .arg(radius));
}

} // namespace wharvel
