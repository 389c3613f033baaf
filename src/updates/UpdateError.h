// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "models/Expected.h"

namespace wharvel {

// Why a step of an update failed, with the sentence the user is shown.
struct UpdateError
{
    enum class Kind
    {
        check,    // the feed could not be fetched or read
        download, // the package could not be fetched or saved
        refused,  // the package failed its length or signature check and was deleted
        install,  // a verified package could not be installed or started
    };

    Kind kind = Kind::check;
    QString message;

    static UpdateError check(QString message) { return {Kind::check, std::move(message)}; }
    static UpdateError download(QString message) { return {Kind::download, std::move(message)}; }
    static UpdateError install(QString message) { return {Kind::install, std::move(message)}; }
    // The one sentence for a refused package, with the reason the check gave: "The update
    // was refused because it could not be verified: <reason> The downloaded file was
    // deleted and nothing was installed."
    static UpdateError refused(const QString& reason);
};

} // namespace wharvel
