// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/widgets/UpdateOfferDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wharvel {

UpdateOfferDialog::UpdateOfferDialog(const UpdateOffer& offer,
                                     std::function<void(UpdateChoice)> reply, QWidget* parent)
    : QDialog(parent), m_reply(std::move(reply)), m_install(new QPushButton(tr("Install Update"))),
      m_skip(new QPushButton(tr("Skip This Version"))),
      m_later(new QPushButton(tr("Remind Me Later")))
{
    setObjectName(QStringLiteral("updateOfferDialog"));
    setWindowTitle(tr("Software Update"));

    auto* heading = new QLabel(tr("A new version of Wharvel is available!"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);

    const QString detail =
        !offer.installable
            ? tr("Wharvel %1 is now available\u2014you have %2. This copy of Wharvel cannot "
                 "install it by itself: it was not installed from the Wharvel AppImage or "
                 "Debian package, or no package of its kind is published for this release. "
                 "Get the new version from the release page.")
        : offer.downloaded ? tr("Wharvel %1 has been downloaded and is ready to install\u2014you "
                                "have %2. Would you like to install it now?")
                           : tr("Wharvel %1 is now available\u2014you have %2. Would you like to "
                                "install it now?");
    auto* text = new QLabel(detail.arg(offer.displayVersion, offer.currentVersion));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);

    // The address as text, so the user sees where the button leads.
    auto* page = new QLabel(tr("Release page: %1").arg(offer.releasePage.toString()));
    page->setObjectName(QStringLiteral("releasePage"));
    page->setTextFormat(Qt::PlainText);
    page->setWordWrap(true);
    page->setVisible(!offer.installable);

    auto* notesLabel = new QLabel(tr("Release Notes:"));
    // Release notes are shown as plain text: even a signed feed gets no markup, no links and
    // no images, so nothing in it can be loaded or followed from here.
    auto* notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("releaseNotes"));
    notes->setReadOnly(true);
    notes->setPlainText(offer.releaseNotes);
    notes->setAccessibleName(tr("Release Notes"));
    notesLabel->setBuddy(notes);

    m_install->setDefault(true);
    m_install->setAutoDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_skip);
    buttons->addStretch(1);
    buttons->addWidget(m_later);
    buttons->addWidget(m_install);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(page);
    layout->addWidget(notesLabel);
    layout->addWidget(notes, 1);
    layout->addLayout(buttons);
    resize(520, 380);

    if (offer.installable) {
        connect(m_install, &QPushButton::clicked, this, [this] { answer(UpdateChoice::install); });
    } else {
        m_install->setText(tr("Open Release Page"));
        // The page opens in the user's browser; the updater is reminded later, as nothing
        // was installed.
        connect(m_install, &QPushButton::clicked, this, [this, url = offer.releasePage] {
            QDesktopServices::openUrl(url);
            answer(UpdateChoice::remindLater);
        });
    }
    connect(m_skip, &QPushButton::clicked, this, [this] { answer(UpdateChoice::skip); });
    connect(m_later, &QPushButton::clicked, this, [this] { answer(UpdateChoice::remindLater); });
}

UpdateOfferDialog::~UpdateOfferDialog()
{
    answer(UpdateChoice::remindLater);
}

void UpdateOfferDialog::done(int result)
{
    // Escape and the window's close button end here without a choice.
    answer(UpdateChoice::remindLater);
    QDialog::done(result);
}

void UpdateOfferDialog::answer(UpdateChoice choice)
{
    if (!m_reply)
        return;
    auto reply = std::move(m_reply);
    m_reply = nullptr;
    reply(choice);
    if (isVisible())
        QDialog::done(choice == UpdateChoice::install ? Accepted : Rejected);
}

} // namespace wharvel
