// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace wharvel {

// How this copy of Wharvel came onto the machine, which decides what an update may install.
enum class InstallKind
{
    appImage,      // a self-contained image; the update replaces it
    debianPackage, // the executable belongs to the installed "wharvel" package
    other,         // a source install, another distribution's package, a copied binary
};

// The files that tell the kinds apart; the real ones by default, a test's own otherwise.
struct InstallationFacts
{
    QString appImage;       // $APPIMAGE, which the AppImage runtime sets to the mounted image
    QString executablePath; // the running program, symbolic links resolved
    QString dpkgAdminDir = QStringLiteral("/var/lib/dpkg"); // dpkg's database
};

// An AppImage when $APPIMAGE names an absolute path to a regular file; the Debian package
// when <dpkgAdminDir>/info/wharvel.list (dpkg's list of the package's files) names the
// executable; anything else otherwise. Reads one file and runs nothing.
InstallKind detectInstallKind(const InstallationFacts& facts);

// The facts of this process: $APPIMAGE and QCoreApplication::applicationFilePath().
InstallationFacts currentInstallationFacts();

} // namespace wharvel
