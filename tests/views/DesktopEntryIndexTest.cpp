// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/DesktopEntryIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace wharvel {
namespace {

// Writes <dataDir>/applications/<name>.
void writeEntry(const QTemporaryDir& dataDir, const QString& name, const QByteArray& body)
{
    const QString path = dataDir.path() + QStringLiteral("/applications/") + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

QByteArray application(const QByteArray& exec, const QByteArray& icon, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=App\nExec=" + exec + "\nIcon=" + icon + "\n" +
           extra;
}

TEST(DesktopEntryIndexTest, UserEntriesDecideForTheirIdWhateverTheySay)
{
    QTemporaryDir home;
    QTemporaryDir system;
    writeEntry(system, QStringLiteral("org.example.Mail.desktop"),
               application("/usr/bin/mail-client %U", "org.example.Mail"));
    writeEntry(system, QStringLiteral("org.example.Editor.desktop"),
               application("/usr/bin/editor %F", "org.example.Editor"));
    writeEntry(system, QStringLiteral("org.example.Chat.desktop"),
               application("/usr/bin/chat", "org.example.Chat"));
    writeEntry(system, QStringLiteral("vendor/org.example.Tool.desktop"),
               application("/usr/bin/tool", "org.example.Tool"));
    // The user deletes the mail client's entry, ...
    writeEntry(home, QStringLiteral("org.example.Mail.desktop"),
               "[Desktop Entry]\nType=Application\nName=Mail\nHidden=true\n");
    // ... points the editor's at a wrapper, so the system's Exec no longer belongs to it, ...
    writeEntry(home, QStringLiteral("org.example.Editor.desktop"),
               application("/home/me/bin/editor-wrapper %F", "my-editor"));
    // ... hides an entry of another id, which leaves the chat alone, ...
    writeEntry(home, QStringLiteral("org.example.Other.desktop"),
               "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/chat\nHidden=true\n");
    // ... and deletes one the system keeps in a subfolder: its id is "vendor-org.example.Tool".
    writeEntry(home, QStringLiteral("vendor-org.example.Tool.desktop"),
               "[Desktop Entry]\nType=Application\nHidden=true\n");

    const DesktopEntryIndex index({home.path(), system.path()});
    EXPECT_FALSE(index.find(QStringLiteral("/usr/bin/mail-client")));
    EXPECT_FALSE(index.find(QStringLiteral("/usr/bin/editor")));
    const auto wrapper = index.find(QStringLiteral("/home/me/bin/editor-wrapper"));
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->id, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(wrapper->icon, QStringLiteral("my-editor"));
    const auto chat = index.find(QStringLiteral("/usr/bin/chat"));
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->id, QStringLiteral("org.example.Chat"));
    EXPECT_FALSE(index.find(QStringLiteral("/usr/bin/tool")));

    // Without the user's folder the system's entries are all there.
    const DesktopEntryIndex systemOnly({system.path()});
    EXPECT_TRUE(systemOnly.find(QStringLiteral("/usr/bin/mail-client")));
    EXPECT_TRUE(systemOnly.find(QStringLiteral("/usr/bin/editor")));
    EXPECT_TRUE(systemOnly.find(QStringLiteral("/usr/bin/tool")));
}

TEST(DesktopEntryIndexTest, ValuesHaveTheirEscapesRead)
{
    struct Case
    {
        QByteArray written;
        QString read;
    };
    const Case cases[] = {
        {"my\\sicon", QStringLiteral("my icon")},
        {"a\\nb\\tc\\rd", QStringLiteral("a\nb\tc\rd")},
        {"back\\\\slash", QStringLiteral("back\\slash")},
        {"not\\\\s-a-space", QStringLiteral("not\\s-a-space")},
        {"\\sleading", QStringLiteral(" leading")},
        {"unknown\\x", QStringLiteral("unknown\\x")},
        {"trailing\\", QStringLiteral("trailing\\")},
        {"/opt/icons/caf\xC3\xA9.png", QStringLiteral("/opt/icons/caf\u00e9.png")},
    };
    QTemporaryDir system;
    int n = 0;
    for (const Case& c : cases) {
        const QByteArray program = "/usr/bin/program" + QByteArray::number(n++);
        writeEntry(system, QString::fromLatin1(program.mid(9)) + QStringLiteral(".desktop"),
                   application(program, c.written));
    }
    const DesktopEntryIndex index({system.path()});
    n = 0;
    for (const Case& c : cases) {
        const auto app = index.find(QStringLiteral("/usr/bin/program%1").arg(n++));
        ASSERT_TRUE(app) << c.written.constData();
        EXPECT_EQ(app->icon, c.read) << c.written.constData();
    }
}

// Exec is read twice: first the escapes of every value, then its own quoting, in which a
// backslash escapes the next character. A literal backslash in a quoted path takes four.
TEST(DesktopEntryIndexTest, ExecUnescapesBeforeItUnquotes)
{
    QTemporaryDir system;
    writeEntry(system, QStringLiteral("spaced.desktop"),
               application("/opt/bin/run\\s--flag", "spaced"));
    writeEntry(system, QStringLiteral("quoted.desktop"),
               application("\"/opt/odd\\\\\\\\name/run\" %U", "quoted"));
    writeEntry(system, QStringLiteral("tryexec.desktop"),
               application("launcher", "tryexec", "TryExec=/opt/try\\\\exec/bin\n"));

    const DesktopEntryIndex index({system.path()});
    const auto spaced = index.find(QStringLiteral("/opt/bin/run"));
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->id, QStringLiteral("spaced"));
    const auto quoted = index.find(QStringLiteral("/opt/odd\\name/run"));
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->id, QStringLiteral("quoted"));
    const auto tryExec = index.find(QStringLiteral("/opt/try\\exec/bin"));
    ASSERT_TRUE(tryExec);
    EXPECT_EQ(tryExec->id, QStringLiteral("tryexec"));
}

} // namespace
} // namespace wharvel
