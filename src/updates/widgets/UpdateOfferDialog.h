// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <functional>

#include "updates/UpdaterUserDriver.h"

class QPushButton;

namespace wharvel {

// Offers a newer version with its release notes: "Install Update", "Skip This Version",
// "Remind Me Later". An offer that cannot be installed has "Open Release Page" instead of
// "Install Update", which opens the page and replies "Remind Me Later". Closing the window
// counts as "Remind Me Later". Replies exactly once.
class UpdateOfferDialog final : public QDialog
{
    Q_OBJECT

public:
    UpdateOfferDialog(const UpdateOffer& offer, std::function<void(UpdateChoice)> reply,
                      QWidget* parent = nullptr);
    ~UpdateOfferDialog() override;

    // "Install Update", or "Open Release Page" for an offer that cannot be installed.
    QPushButton* installButton() const { return m_install; }
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* remindLaterButton() const { return m_later; }

protected:
    void done(int result) override;

private:
    void answer(UpdateChoice choice);

    std::function<void(UpdateChoice)> m_reply;
    QPushButton* m_install;
    QPushButton* m_skip;
    QPushButton* m_later;
};

} // namespace wharvel
