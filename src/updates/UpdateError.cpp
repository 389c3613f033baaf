// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateError.h"

#include <QCoreApplication>

namespace wharvel {

UpdateError UpdateError::refused(const QString& reason)
{
    return {Kind::refused,
            QCoreApplication::translate(
                "wharvel::Updater", "The update was refused because it could not be verified: %1 "
                                    "The downloaded file was deleted and nothing was installed.")
                .arg(reason)};
}

} // namespace wharvel
