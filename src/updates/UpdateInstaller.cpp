// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateInstaller.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updates/UpdateFeed.h"
#include "updates/UpdateVerification.h"

namespace wharvel {

UpdateInstaller::UpdateInstaller(QString appImagePath, StartDetached startDetached,
                                 std::function<void()> quitApplication)
    : m_appImagePath(std::move(appImagePath)), m_startDetached(std::move(startDetached)),
      m_quitApplication(std::move(quitApplication))
{}

QString UpdateInstaller::packageType() const
{
    return QString::fromUtf16(replacesAppImage() ? appImageType : debianPackageType);
}

QString UpdateInstaller::packageExtension() const
{
    return replacesAppImage() ? QStringLiteral(".AppImage") : QStringLiteral(".deb");
}

Expected<void, UpdateError> UpdateInstaller::prepare(const QString& packagePath, qint64 length,
                                                     const QByteArray& sha256) const
{
    auto prepared = checkAndCopy(packagePath, length, sha256);
    if (!prepared && prepared.error().kind == UpdateError::Kind::refused)
        QFile::remove(packagePath);
    return prepared;
}

Expected<void, UpdateError> UpdateInstaller::checkAndCopy(const QString& packagePath, qint64 length,
                                                          const QByteArray& sha256) const
{
    const auto unreadable = [](const QString& why) {
        return unexpected(UpdateError::refused(
            QCoreApplication::translate("wharvel::Updater",
                                        "The downloaded update could not be read: %1.")
                .arg(why)));
    };
    // O_NOFOLLOW: a link put in the package's place is refused, not followed. O_NONBLOCK: a
    // FIFO put there cannot hold the open up; it fails the regular-file test below.
    const int fd = ::open(QFile::encodeName(packagePath).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return unreadable(errno == ELOOP ? QCoreApplication::translate("wharvel::Updater",
                                                                       "it is a symbolic link")
                                         : qt_error_string(errno));
    }
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return unreadable(in.errorString());
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        return unreadable(qt_error_string(errno));
    if (!S_ISREG(status.st_mode))
        return unreadable(
            QCoreApplication::translate("wharvel::Updater", "it is not a regular file"));

    // The new image is written while the package is checked, so the bytes that replace the
    // image are the bytes that were checked; the rename happens only after the check. If the
    // image cannot be written, the check still runs, so the error can say whether the
    // package that stays behind is a verified one.
    std::optional<QSaveFile> out;
    QString writeError;
    if (replacesAppImage()) {
        out.emplace(m_appImagePath);
        out->setDirectWriteFallback(false);
        if (!out->open(QIODevice::WriteOnly)) {
            writeError = out->errorString();
            out.reset();
        }
    }
    PackageCheck check(length, sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return unreadable(in.errorString());
        if (n == 0)
            break;
        const QByteArrayView chunk(buffer.constData(), n);
        if (!check.add(chunk))
            break;
        if (out && out->write(chunk.data(), n) != n) {
            writeError = out->errorString();
            out.reset(); // discards what was written
        }
    }
    if (auto verified = check.finish(); !verified)
        return verified;
    if (!replacesAppImage())
        return {};

    const auto unwritable = [&] {
        return unexpected(UpdateError::install(
            QCoreApplication::translate(
                "wharvel::Updater",
                "Wharvel could not replace %1: %2. The verified update is at %3.")
                .arg(m_appImagePath, writeError, packagePath)));
    };
    if (!out)
        return unwritable();
    const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser | QFileDevice::ExeUser;
    out->setPermissions(QFileInfo(m_appImagePath).permissions() | executable);
    if (!out->commit()) {
        writeError = out->errorString();
        return unwritable();
    }
    QFile::remove(packagePath);
    return {};
}

Expected<void, UpdateError> UpdateInstaller::handOff(const QString& packagePath) const
{
    // The path is absolute, so it cannot be taken for an option.
    if (startProgram(QStringLiteral("xdg-open"), {packagePath}))
        return {};
    return unexpected(UpdateError::install(
        QCoreApplication::translate(
            "wharvel::Updater",
            "The verified update package could not be opened. Open %1 with your "
            "software installer to finish the update.")
            .arg(packagePath)));
}

Expected<void, UpdateError> UpdateInstaller::relaunch() const
{
    if (!startProgram(m_appImagePath, {})) {
        return unexpected(UpdateError::install(QCoreApplication::translate(
            "wharvel::Updater", "Wharvel was updated, but the new version could "
                                "not be started. Start it again yourself.")));
    }
    if (m_quitApplication)
        m_quitApplication();
    else
        QCoreApplication::quit();
    return {};
}

bool UpdateInstaller::startProgram(const QString& program, const QStringList& arguments) const
{
    if (m_startDetached)
        return m_startDetached(program, arguments);
    return QProcess::startDetached(program, arguments);
}

} // namespace wharvel
