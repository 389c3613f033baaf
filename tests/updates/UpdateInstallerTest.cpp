// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "UpdaterTestSupport.h"

namespace wharvel {
namespace {

const QByteArray newImage = "the new version, signed";

class UpdateInstallerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_package = m_dir.filePath(QStringLiteral("wharvel-update-1.10.AppImage"));
        m_appImage = m_dir.filePath(QStringLiteral("Wharvel.AppImage"));
        write(m_package, newImage);
        write(m_appImage, "the old version");
        m_sha256 = test::sha256(newImage);
    }

    static void write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    UpdateInstaller installer(const QString& appImage, bool programsStart = true)
    {
        return UpdateInstaller(
            appImage,
            [this, programsStart](const QString& program, const QStringList& arguments) {
                m_started << (QStringList{program} + arguments);
                return programsStart;
            },
            [this] { ++m_quits; });
    }

    QTemporaryDir m_dir;
    QString m_package;
    QString m_appImage;
    QByteArray m_sha256;
    QList<QStringList> m_started;
    int m_quits = 0;
};

// The package waits in the cache folder between download and installation; whatever
// changed it there, or put something else in its place, must not be installed, in either
// kind of build, and must not hold the installation up.
TEST_F(UpdateInstallerTest, RefusesAnythingButTheCheckedPackage)
{
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    const struct
    {
        const char* name;
        std::function<void()> replace;
        const char* expected;
    } cases[] = {
        {"other bytes, same length", [&] { write(m_package, "the new version, SIGNED"); },
         "SHA-256 checksum"},
        {"one byte more", [&] { write(m_package, newImage + "!"); }, "longer than"},
        {"one byte fewer", [&] { write(m_package, newImage.chopped(1)); }, "bytes, but"},
        // The right bytes, but through a link: whatever it points at may change later.
        {"a link to the right bytes",
         [&] {
             write(elsewhere, newImage);
             QFile::remove(m_package);
             ASSERT_TRUE(QFile::link(elsewhere, m_package));
         },
         "symbolic link"},
        // Opening a FIFO for reading would wait for a writer that never comes.
        {"a FIFO",
         [&] {
             QFile::remove(m_package);
             ASSERT_EQ(::mkfifo(QFile::encodeName(m_package).constData(), 0600), 0);
         },
         "not a regular file"},
        {"a folder",
         [&] {
             QFile::remove(m_package);
             ASSERT_TRUE(QDir().mkdir(m_package));
         },
         "not a regular file"},
    };
    for (const bool appImageBuild : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(appImageBuild ? "AppImage build: " : "package build: ") +
                         c.name);
            QDir(m_package).removeRecursively();
            QFile::remove(m_package);
            c.replace();
            const auto prepared = installer(appImageBuild ? m_appImage : QString())
                                      .prepare(m_package, newImage.size(), m_sha256);
            ASSERT_FALSE(prepared);
            EXPECT_EQ(prepared.error().kind, UpdateError::Kind::refused);
            EXPECT_TRUE(prepared.error().message.contains(QLatin1String(c.expected)))
                << prepared.error().message.toStdString();
            EXPECT_FALSE(QFileInfo(m_package).isFile() && !QFileInfo(m_package).isSymLink())
                << "the refused package is still there";
            EXPECT_EQ(read(m_appImage), "the old version");
            if (QFile::exists(elsewhere)) {
                EXPECT_EQ(read(elsewhere), newImage); // a link's target is never touched
            }
            // Nothing but the image, the package and the link's target is left behind.
            const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
            for (const QString& name : left) {
                EXPECT_TRUE(name == u"Wharvel.AppImage" || name == u"elsewhere")
                    << name.toStdString();
            }
            EXPECT_TRUE(m_started.isEmpty());
        }
    }
}

TEST_F(UpdateInstallerTest, APackageBuildHandsTheVerifiedPackageToTheDesktop)
{
    const UpdateInstaller packages = installer({});
    EXPECT_FALSE(packages.replacesAppImage());
    EXPECT_EQ(packages.packageType(), u"application/vnd.debian.binary-package");
    EXPECT_EQ(packages.packageExtension(), u".deb");
    ASSERT_TRUE(packages.prepare(m_package, newImage.size(), m_sha256));
    EXPECT_EQ(read(m_package), newImage); // verified, left for the installer
    EXPECT_TRUE(m_started.isEmpty());

    ASSERT_TRUE(packages.handOff(m_package));
    EXPECT_EQ(m_started, (QList<QStringList>{{QStringLiteral("xdg-open"), m_package}}));

    // When the desktop cannot open it, the user learns where the package is.
    const auto refused = installer({}, false).handOff(m_package);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, UpdateError::Kind::install);
    EXPECT_TRUE(refused.error().message.contains(m_package));
    EXPECT_EQ(m_quits, 0);
}

TEST_F(UpdateInstallerTest, AnAppImageBuildReplacesItselfAndRestarts)
{
    const UpdateInstaller images = installer(m_appImage);
    EXPECT_TRUE(images.replacesAppImage());
    EXPECT_EQ(images.packageType(), u"application/vnd.appimage");
    EXPECT_EQ(images.packageExtension(), u".AppImage");
    ASSERT_TRUE(images.prepare(m_package, newImage.size(), m_sha256));
    EXPECT_EQ(read(m_appImage), newImage);
    EXPECT_FALSE(QFile::exists(m_package));
    EXPECT_TRUE(QFile::permissions(m_appImage) & QFileDevice::ExeOwner);

    ASSERT_TRUE(images.relaunch());
    EXPECT_EQ(m_started, QList<QStringList>{{m_appImage}});
    EXPECT_EQ(m_quits, 1);

    // A new image that does not start leaves this process running and says so.
    const auto stuck = installer(m_appImage, false).relaunch();
    ASSERT_FALSE(stuck);
    EXPECT_EQ(stuck.error().kind, UpdateError::Kind::install);
    EXPECT_EQ(m_quits, 1);
}

TEST_F(UpdateInstallerTest, KeepsTheVerifiedPackageWhenTheImageCannotBeWritten)
{
    // A folder that does not exist cannot take the temporary file, whoever runs the test.
    const QString unreachable = m_dir.filePath(QStringLiteral("gone/Wharvel.AppImage"));
    const auto prepared = installer(unreachable).prepare(m_package, newImage.size(), m_sha256);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().kind, UpdateError::Kind::install);
    EXPECT_TRUE(prepared.error().message.contains(m_package))
        << prepared.error().message.toStdString();
    EXPECT_EQ(read(m_package), newImage);
}

} // namespace
} // namespace wharvel
