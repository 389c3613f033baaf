#include "updates/UpdateInstaller.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include "updates/UpdateFeed.h"
#include "updates/UpdateVerification.h"

namespace wharvel {

UpdateInstaller::UpdateInstaller(QString appImagePath, QByteArray publicKey,
                                 StartDetached startDetached, std::function<void()> quitApplication)
    : m_appImagePath(std::move(appImagePath)), m_publicKey(std::move(publicKey)),
      m_startDetached(std::move(startDetached)), m_quitApplication(std::move(quitApplication))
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
                                                     const QByteArray& signature) const
{
    if (auto verified = verifyUpdateFile(packagePath, length, signature, m_publicKey); !verified) {
        QFile::remove(packagePath);
        return verified;
    }
    if (replacesAppImage())
        return replaceAppImage(packagePath);
    return {};
}

Expected<void, UpdateError> UpdateInstaller::replaceAppImage(const QString& source) const
{
    const QString& target = m_appImagePath;
    const auto unreadable = [](const QFile& in) {
        return unexpected(UpdateError::install(
            QStringLiteral("The update could not be read: %1").arg(in.errorString())));
    };
    const auto unwritable = [&target](const QSaveFile& out) {
        return unexpected(UpdateError::install(
            QStringLiteral("Wharvel could not replace %1: %2").arg(target, out.errorString())));
    };

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return unreadable(in);
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        return unexpected(UpdateError::install(
            QStringLiteral("Wharvel could not replace %1: %2. The verified update is at %3.")
                .arg(target, out.errorString(), source)));
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return unreadable(in);
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return unwritable(out);
    }
    const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser | QFileDevice::ExeUser;
    out.setPermissions(QFileInfo(target).permissions() | executable);
    if (!out.commit())
        return unwritable(out);
    QFile::remove(source);
    return {};
}

Expected<void, UpdateError> UpdateInstaller::handOff(const QString& packagePath) const
{
    // The path is absolute, so it cannot be taken for an option.
    if (startProgram(QStringLiteral("xdg-open"), {packagePath}))
        return {};
    return unexpected(UpdateError::install(
        QStringLiteral("The verified update package could not be opened. Open %1 with your "
                       "software installer to finish the update.")
            .arg(packagePath)));
}

Expected<void, UpdateError> UpdateInstaller::relaunch() const
{
    if (!startProgram(m_appImagePath, {})) {
        return unexpected(
            UpdateError::install(QStringLiteral("Wharvel was updated, but the new version could "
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
