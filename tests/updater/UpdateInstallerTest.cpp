#include "updates/UpdateInstaller.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        m_signature = QByteArray::fromBase64(m_key.sign(newImage));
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
            appImage, m_key.publicKey,
            [this, programsStart](const QString& program, const QStringList& arguments) {
                m_started << (QStringList{program} + arguments);
                return programsStart;
            },
            [this] { ++m_quits; });
    }

    QTemporaryDir m_dir;
    test::SigningKey m_key;
    QString m_package;
    QString m_appImage;
    QByteArray m_signature;
    QList<QStringList> m_started;
    int m_quits = 0;
};

// The package waits in the cache folder between download and installation; whatever
// changed it there must not be installed, in either kind of build.
TEST_F(UpdateInstallerTest, RefusesAPackageChangedSinceItsDownload)
{
    for (const bool appImageBuild : {false, true}) {
        SCOPED_TRACE(appImageBuild ? "AppImage build" : "package build");
        write(m_package, "the new version, SIGNED"); // same length, other bytes
        const auto prepared = installer(appImageBuild ? m_appImage : QString())
                                  .prepare(m_package, newImage.size(), m_signature);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().kind, UpdateError::Kind::refused);
        EXPECT_TRUE(prepared.error().message.contains(u"signature is not valid"))
            << prepared.error().message.toStdString();
        EXPECT_FALSE(QFile::exists(m_package));
        EXPECT_EQ(read(m_appImage), "the old version");
    }
}

TEST_F(UpdateInstallerTest, APackageBuildHandsTheVerifiedPackageToTheDesktop)
{
    const UpdateInstaller packages = installer({});
    EXPECT_FALSE(packages.replacesAppImage());
    EXPECT_EQ(packages.packageType(), u"application/vnd.debian.binary-package");
    EXPECT_EQ(packages.packageExtension(), u".deb");
    ASSERT_TRUE(packages.prepare(m_package, newImage.size(), m_signature));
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
    ASSERT_TRUE(images.prepare(m_package, newImage.size(), m_signature));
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
    const auto prepared = installer(unreachable).prepare(m_package, newImage.size(), m_signature);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().kind, UpdateError::Kind::install);
    EXPECT_TRUE(prepared.error().message.contains(m_package))
        << prepared.error().message.toStdString();
    EXPECT_EQ(read(m_package), newImage);
}

} // namespace
} // namespace wharvel
