// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/InstallKind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wharvel {
namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// The kind is told from the AppImage runtime's variable and dpkg's list of the package's
// files, both given by the test: a fake image, a fake dpkg database, a fake executable.
TEST(InstallKind, FromTheAppImageVariableAndDpkgsFileList)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("usr/bin")));
    ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("dpkg/info")));
    ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("empty-dpkg/info")));
    // A merged-/usr system: /bin is a link to /usr/bin.
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/usr/bin"), base + QStringLiteral("/bin")));
    const QString executable = base + QStringLiteral("/usr/bin/wharvel");
    const QString image = base + QStringLiteral("/Wharvel.AppImage");
    ASSERT_TRUE(writeFile(executable, "#!"));
    ASSERT_TRUE(writeFile(image, "image"));
    const QString dpkg = base + QStringLiteral("/dpkg");
    const QString list = dpkg + QStringLiteral("/info/wharvel.list");

    struct Case
    {
        const char* name;
        QString appImage;
        QByteArray listContent; // empty: no list file
        QString dpkgDir;
        InstallKind kind;
    };
    const QByteArray owning = "/.\n" + (base + QStringLiteral("/usr")).toUtf8() + "\n" +
                              executable.toUtf8() + "\n/usr/bin/wharvel-cli\n";
    const QList<Case> cases = {
        {"AppImage", image, owning, dpkg, InstallKind::appImage},
        {"relative AppImage path",
         QStringLiteral("Wharvel.AppImage"),
         {},
         dpkg,
         InstallKind::other},
        {"AppImage that is not there",
         base + QStringLiteral("/gone.AppImage"),
         {},
         dpkg,
         InstallKind::other},
        {"AppImage that is a folder", base, {}, dpkg, InstallKind::other},
        {"listed by the package", {}, owning, dpkg, InstallKind::debianPackage},
        {"listed under the merged /bin",
         {},
         (base + QStringLiteral("/bin/wharvel\n")).toUtf8(),
         dpkg,
         InstallKind::debianPackage},
        {"a longer name is not ours",
         {},
         (executable + QStringLiteral("-cli\n")).toUtf8(),
         dpkg,
         InstallKind::other},
        {"a prefix is not ours",
         {},
         (base + QStringLiteral("/usr/bin/\n")).toUtf8(),
         dpkg,
         InstallKind::other},
        {"not in the list", {}, "/usr/bin/other\n", dpkg, InstallKind::other},
        {"no list", {}, {}, dpkg, InstallKind::other},
        {"no dpkg at all", {}, owning, base + QStringLiteral("/nowhere"), InstallKind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(list);
        if (!c.listContent.isEmpty()) {
            ASSERT_TRUE(writeFile(list, c.listContent));
        }
        EXPECT_EQ(detectInstallKind({c.appImage, executable, c.dpkgDir}), c.kind);
    }

    // Only dpkg's own regular file counts, not a link placed where it would be.
    const QString elsewhere = base + QStringLiteral("/elsewhere.list");
    ASSERT_TRUE(writeFile(elsewhere, owning));
    QFile::remove(list);
    ASSERT_TRUE(QFile::link(elsewhere, list));
    EXPECT_EQ(detectInstallKind({{}, executable, dpkg}), InstallKind::other);
    EXPECT_EQ(detectInstallKind({{}, {}, dpkg}), InstallKind::other);
}

} // namespace
} // namespace wharvel
