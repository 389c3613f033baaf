// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "models/Expected.h"
#include "updates/UpdateError.h"

namespace wharvel {

// Installs a downloaded update package. An AppImage build writes the new image over its
// own file and can start it; any other build hands the Debian package to the desktop's
// software installer. Nothing is installed unless its length and SHA-256 match the signed
// feed's again, read through the one descriptor the installation reads.
class UpdateInstaller
{
public:
    // Starts a program without a shell; true when it started.
    using StartDetached = std::function<bool(const QString& program, const QStringList& arguments)>;

    // appImagePath: the running image; empty for a package build. Empty functions stand for
    // QProcess::startDetached and QCoreApplication::quit.
    UpdateInstaller(QString appImagePath, StartDetached startDetached,
                    std::function<void()> quitApplication);

    bool replacesAppImage() const { return !m_appImagePath.isEmpty(); }
    // The media type of the packages this build installs (appImageType or
    // debianPackageType), and the file name extension a download of one is saved with.
    QString packageType() const;
    QString packageExtension() const;

    // Checks the package again, since it may have waited in the cache folder after its
    // download: it must be a regular file (not a link) of exactly `length` bytes with the
    // SHA-256 `sha256` (32 raw bytes). In an AppImage build the check runs while the bytes
    // are copied, from the same open descriptor, into a temporary file beside the running
    // image, which is renamed over it only when they matched (executable, permissions kept):
    // what is installed is exactly what was checked. A package that fails the check is
    // deleted (a refused error). When only the writing fails, the verified package stays
    // where it is and the install error says so. Blocking, and safe on any thread: it reads
    // nothing that changes after construction.
    Expected<void, UpdateError> prepare(const QString& packagePath, qint64 length,
                                        const QByteArray& sha256) const;

    // Package builds, after prepare(): opens the package with xdg-open (no shell).
    Expected<void, UpdateError> handOff(const QString& packagePath) const;
    // AppImage builds, after prepare(): starts the new image, then quits this process.
    Expected<void, UpdateError> relaunch() const;

private:
    Expected<void, UpdateError> checkAndCopy(const QString& packagePath, qint64 length,
                                             const QByteArray& sha256) const;
    bool startProgram(const QString& program, const QStringList& arguments) const;

    QString m_appImagePath;
    StartDetached m_startDetached;
    std::function<void()> m_quitApplication;
};

} // namespace wharvel
