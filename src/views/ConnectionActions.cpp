// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ConnectionActions.h"

#include <QMessageBox>
#include <QPushButton>

namespace wharvel {

void confirmCloseConnection(QWidget* parent, const PortInfo& port, const ConnectionActions& actions)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QObject::tr("Close Connection"),
                                actions.question(port), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("closeConnectionConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        QObject::tr("The program holding it sees the connection aborted, and the peer "
                    "receives a reset."));
    QPushButton* close =
        box->addButton(QObject::tr("Close Connection"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [close, port, act = actions.close](QAbstractButton* clicked) {
                         if (clicked == close && act)
                             act(port);
                     });
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace wharvel
