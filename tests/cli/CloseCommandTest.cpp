// SPDX-License-Identifier: GPL-3.0-or-later
// wharvel-cli close's own decisions, over fake services: what it asks, what it sends.
#include "cli/CloseCommand.h"

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/FakeServices.h"

namespace wharvel {
namespace {

using ::testing::_;
using ::testing::HasSubstr;
using ::testing::NiceMock;
using ::testing::Return;

TEST(CloseEndpoint, ReadsTheFormsTheListWrites)
{
    struct Case
    {
        const char* text;
        std::optional<std::string> address;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"127.0.0.1:5432", "127.0.0.1", 5432},
        {"[::1]:22", "::1", 22},
        {"[::ffff:10.0.0.1]:80", "::ffff:10.0.0.1", 80},
        {"0.0.0.0:0", "0.0.0.0", 0},
        {"127.0.0.1:65535", "127.0.0.1", 65535},
        {"127.0.0.1:65536", std::nullopt, 0},
        {"127.0.0.1:", std::nullopt, 0},
        {"127.0.0.1", std::nullopt, 0},
        {"127.0.0.1:+80", std::nullopt, 0},
        {"::1:22", std::nullopt, 0}, // the port would be ambiguous
        {"[::1]22", std::nullopt, 0},
        {"[127.0.0.1]:22", std::nullopt, 0},
        {"localhost:22", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = cli::parseCloseEndpoint(c.text);
        EXPECT_EQ(parsed ? std::optional(parsed->address) : std::nullopt, c.address) << c.text;
        if (parsed && c.address) {
            EXPECT_EQ(parsed->port, c.port) << c.text;
        }
    }
}

class CloseCommand : public ::testing::Test
{
protected:
    CloseCommand()
    {
        // nginx accepted 127.0.0.1:51234 on its port 5432.
        PortInfo listener = test::makePort(812, "nginx", 5432, "127.0.0.1");
        PortInfo accepted = test::makePort(812, "nginx", 5432, "127.0.0.1", "127.0.0.1");
        accepted.remotePort = 51234;
        accepted.inode = 4242;
        ON_CALL(m_scanner, scanLocalPorts())
            .WillByDefault(Return(PortScanOutcome(std::vector<PortInfo>{listener, accepted})));
        ON_CALL(m_closer, mayCloseConnections()).WillByDefault(Return(true));
        ON_CALL(m_closer, checkClose(_)).WillByDefault(Return(ConnectionCloseResult::closed));
    }

    int run(const std::string& answer, bool interactive, bool yes = false)
    {
        m_in.clear();
        m_in.str(answer);
        cli::Console console{m_in, m_out, m_err, interactive};
        cli::CloseOptions options{"127.0.0.1:5432", "127.0.0.1:51234", yes, false};
        return cli::runClose(options, m_scanner, m_closer, console);
    }

    NiceMock<test::MockPortScanner> m_scanner;
    NiceMock<test::MockConnectionCloser> m_closer;
    std::istringstream m_in;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(CloseCommand, AsksNamingBothEndsAndClosesThatVerySocket)
{
    // The inode of the listed socket goes along, so a socket that took over the same ends in
    // the meantime is not the one closed.
    const ConnectionEnds ends{"127.0.0.1", 5432, "127.0.0.1", 51234, 4242};
    EXPECT_CALL(m_closer, closeConnection(ends)).WillOnce(Return(ConnectionCloseResult::closed));
    EXPECT_EQ(run("y\n", true), cli::closeClosed);
    EXPECT_THAT(m_err.str(), HasSubstr("Close the connection from 127.0.0.1:51234 to "
                                       "127.0.0.1:5432? nginx (pid 812) keeps running. [y/N]"));
    EXPECT_THAT(m_out.str(), HasSubstr("Closed the connection"));
}

TEST_F(CloseCommand, ADeclinedOrRefusedCloseLeavesTheConnectionOpen)
{
    struct Case
    {
        const char* what;
        ConnectionCloseResult check;
        std::string answer;
        std::optional<ConnectionCloseResult> close; // none: closeConnection is never called
        int exitCode;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"declined", ConnectionCloseResult::closed, "n\n", std::nullopt, cli::closeStillOpen,
         "Left the connection"},
        {"no answer", ConnectionCloseResult::closed, "", std::nullopt, cli::closeStillOpen,
         "Left the connection"},
        {"no capability", ConnectionCloseResult::permissionDenied, "y\n", std::nullopt,
         cli::closePermissionDenied, "sudo wharvel-cli close 127.0.0.1:5432 127.0.0.1:51234"},
        {"kernel without destroy", ConnectionCloseResult::closed, "y\n",
         ConnectionCloseResult::unsupported, cli::closeStillOpen, "CONFIG_INET_DIAG_DESTROY"},
        {"denied by the kernel", ConnectionCloseResult::closed, "y\n",
         ConnectionCloseResult::permissionDenied, cli::closePermissionDenied, "CAP_NET_ADMIN"},
        {"gone meanwhile", ConnectionCloseResult::closed, "y\n", ConnectionCloseResult::notFound,
         cli::closeClosed, "already closed"},
        {"table unreadable", ConnectionCloseResult::failed, "y\n", std::nullopt,
         cli::closeNothingMatched, "cannot read the kernel's socket table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_out.str({});
        m_err.str({});
        ::testing::Mock::VerifyAndClearExpectations(&m_closer);
        ON_CALL(m_closer, checkClose(_)).WillByDefault(Return(c.check));
        if (c.close)
            EXPECT_CALL(m_closer, closeConnection(_)).WillOnce(Return(*c.close));
        else
            EXPECT_CALL(m_closer, closeConnection(_)).Times(0);
        EXPECT_EQ(run(c.answer, true), c.exitCode);
        EXPECT_THAT(m_out.str() + m_err.str(), HasSubstr(c.says));
    }
}

} // namespace
} // namespace wharvel
