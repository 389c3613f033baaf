// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/InstallKind.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace wharvel {

namespace {

// Far more than the package's few dozen paths; a larger file is not ours to trust.
constexpr qint64 maxPackageListBytes = 4 * 1024 * 1024;

// The same file, whichever of its names was used: merged-/usr systems list /bin/x or
// /usr/bin/x for what is one file.
bool sameFile(const QString& listed, const QString& executable)
{
    if (listed == executable)
        return true;
    if (QFileInfo(listed).fileName() != QFileInfo(executable).fileName())
        return false;
    const QString canonical = QFileInfo(listed).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(executable).canonicalFilePath();
}

bool packageOwns(const QString& dpkgAdminDir, const QString& executable)
{
    if (executable.isEmpty() || dpkgAdminDir.isEmpty())
        return false;
    const QString listPath = dpkgAdminDir + QStringLiteral("/info/wharvel.list");
    const QFileInfo info(listPath);
    // Only dpkg's own regular file counts: not a link someone placed there, not a device.
    if (!info.isFile() || info.isSymLink() || info.size() > maxPackageListBytes)
        return false;
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = list.read(maxPackageListBytes);
    for (const QByteArray& line : content.split('\n')) {
        if (!line.isEmpty() && sameFile(QString::fromUtf8(line), executable))
            return true;
    }
    return false;
}

} // namespace

InstallKind detectInstallKind(const InstallationFacts& facts)
{
    const QFileInfo image(facts.appImage);
    if (!facts.appImage.isEmpty() && image.isAbsolute() && image.isFile())
        return InstallKind::appImage;
    if (packageOwns(facts.dpkgAdminDir, facts.executablePath))
        return InstallKind::debianPackage;
    return InstallKind::other;
}

InstallationFacts currentInstallationFacts()
{
    InstallationFacts facts;
    facts.appImage = qEnvironmentVariable("APPIMAGE");
    facts.executablePath = QCoreApplication::applicationFilePath();
    return facts;
}

} // namespace wharvel
