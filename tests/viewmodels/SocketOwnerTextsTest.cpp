// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/SocketOwnerTexts.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace wharvel {
namespace {

// The viewer is fixed here, so each kind of owner can be shown whoever runs the tests.
constexpr std::uint32_t viewer = 1000;

TEST(SocketOwnerTexts, EachKindOfOwnerHasItsOwnWords)
{
    struct Case
    {
        SocketOwner owner;
        SocketOwner::Kind kind;
        const char* user;
        const char* process;
        const char* group;
        const char* reasonMentions; // a phrase the tooltip must contain
        const char* refusalMentions;
    };
    const Case cases[] = {
        {{0, "root"},
         SocketOwner::Kind::otherUser,
         "root",
         "root's process",
         "root's processes",
         "a process of root, another user",
         "belongs to root"},
        {{4321, std::nullopt},
         SocketOwner::Kind::otherUser,
         "4321",
         "Process of user 4321",
         "Processes of user 4321",
         "a process of user 4321",
         "belongs to user 4321"},
        {{viewer, "me"},
         SocketOwner::Kind::viewer,
         "me",
         "Protected process",
         "Your protected processes",
         "One of your own processes",
         "does not let itself be read"},
        {{std::nullopt, std::nullopt},
         SocketOwner::Kind::nobody,
         "\u2014",
         "No process",
         "Sockets without a process",
         "No process holds this socket",
         "nothing to quit"},
    };
    const SocketOwnerTexts texts(viewer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process);
        EXPECT_EQ(c.owner.kind(viewer), c.kind);
        EXPECT_EQ(SocketOwnerTexts::userText(c.owner), QString::fromUtf8(c.user));
        EXPECT_EQ(texts.processName(c.owner), QString::fromUtf8(c.process));
        EXPECT_EQ(texts.groupName(c.owner), QString::fromUtf8(c.group));
        EXPECT_TRUE(texts.reason(c.owner).contains(QString::fromUtf8(c.reasonMentions)))
            << texts.reason(c.owner).toStdString();
        EXPECT_TRUE(texts.quitRefusal(c.owner).contains(QString::fromUtf8(c.refusalMentions)))
            << texts.quitRefusal(c.owner).toStdString();
        // Whoever can see the process, the way to see it is named; with no process there is
        // nothing to see.
        EXPECT_EQ(texts.reason(c.owner).contains(QStringLiteral("sudo wharvel-cli list")),
                  c.kind != SocketOwner::Kind::nobody);
    }
}

TEST(SocketOwnerTexts, NoticeCountsInEnglish)
{
    EXPECT_EQ(SocketOwnerTexts::otherUsersNotice(1),
              QStringLiteral("1 socket belongs to another user's process."));
    EXPECT_EQ(SocketOwnerTexts::otherUsersNotice(13),
              QStringLiteral("13 sockets belong to other users' processes."));
}

} // namespace
} // namespace wharvel
