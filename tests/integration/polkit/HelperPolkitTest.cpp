// SPDX-License-Identifier: GPL-3.0-or-later
// End to end with the real polkit: an ordinary user's elevated backend starts the built
// helper through pkexec, sees root's listener with its process and quits root's process;
// a refused user and a user with no agent to ask get their own failures.
#include <csignal>
#include <fstream>
#include <sstream>

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "helper/ElevatedBackend.h"
#include "integration/polkit/PolkitFixture.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"
#include "services/ProcessReader.h"
#include "support/ChildProcess.h"
#include "support/ListeningChild.h"

namespace wharvel::helper {
namespace {

constexpr const char* testActionId = "org.wharvel.Wharvel.helper-e2e-test";

class HelperPolkitTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0) {
            s_skipReason = "needs root to start polkitd and create users";
            return;
        }
        std::ifstream in(WHARVEL_TEST_POLICY);
        std::stringstream policy;
        policy << in.rdbuf();
        s_fixture = new test::PolkitFixture();
        s_skipReason = s_fixture->setUp(policy.str(), testActionId);
    }

    static void TearDownTestSuite()
    {
        if (s_fixture)
            s_fixture->tearDown();
        delete s_fixture;
        s_fixture = nullptr;
    }

    void SetUp() override
    {
        if (!s_skipReason.empty())
            GTEST_SKIP() << s_skipReason;
    }

    static std::vector<std::string> command() { return {"/usr/bin/pkexec", WHARVEL_HELPER_BINARY}; }

    // Runs `body` in a child that has become `uid`; its exit code names the step that failed.
    static int asUser(uid_t uid, gid_t gid, const std::function<int()>& body)
    {
        return test::runInChild([&] {
            // A hung pkexec must not hang the suite.
            ::alarm(60);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                return 90;
            return body();
        });
    }

    static inline test::PolkitFixture* s_fixture = nullptr;
    static inline std::string s_skipReason;
};

TEST_F(HelperPolkitTest, AuthorisedUserSeesAndQuitsRootsProcesses)
{
    const test::ListeningChild listener; // root's
    test::ChildProcess victim;           // root's
    const auto listenerProcess = ProcessReader().readProcess(listener.pid());
    const auto victimProcess = ProcessReader().readProcess(victim.pid());
    ASSERT_TRUE(listenerProcess && victimProcess);
    const uid_t uid = test::PolkitFixture::uidOf(test::PolkitFixture::allowedUser);
    const gid_t gid = test::PolkitFixture::gidOf(test::PolkitFixture::allowedUser);

    const int step = asUser(uid, gid, [&] {
        ElevatedBackend backend(std::make_shared<PortScanner>(),
                                std::make_shared<ProcessManager>());
        const auto findListener = [&](const PortScanOutcome& outcome) -> const PortInfo* {
            for (const PortInfo& port : *outcome) {
                if (port.port == listener.port() && port.state == SocketState::listen)
                    return &port;
            }
            return nullptr;
        };
        // On its own, this user sees root's socket but not whose it is, and may not quit.
        const PortScanOutcome own = backend.scanLocalPorts();
        if (!own || !findListener(own) || findListener(own)->process)
            return 10;
        if (backend.checkQuit(victim.pid()) != ProcessKillResult::permissionDenied)
            return 11;

        auto opened = HelperConnection::open(command());
        if (!opened)
            return 20 + static_cast<int>(opened.error().failure);
        backend.attach(std::move(*opened));
        const PortScanOutcome elevated = backend.scanLocalPorts();
        if (!elevated)
            return 30;
        const PortInfo* found = findListener(elevated);
        if (!found || !found->process)
            return 31;
        if (found->process->id != listener.pid() || found->process->name != listenerProcess->name)
            return 32;
        if (found->uid != 0u)
            return 33;
        if (backend.checkQuit(victim.pid()).has_value())
            return 40;
        if (backend.quit(victim.pid(), victimProcess->startTime) != ProcessKillResult::terminated)
            return 41;
        return backend.isElevated() ? 0 : 50;
    });
    EXPECT_EQ(step, 0);
    EXPECT_FALSE(victim.alive());
}

TEST_F(HelperPolkitTest, RefusedUserIsToldSoAndKeepsOwnView)
{
    const uid_t uid = test::PolkitFixture::uidOf(test::PolkitFixture::refusedUser);
    const gid_t gid = test::PolkitFixture::gidOf(test::PolkitFixture::refusedUser);
    const int failure = asUser(uid, gid, [&] {
        auto opened = HelperConnection::open(command());
        return opened ? 100 : static_cast<int>(opened.error().failure);
    });
    EXPECT_EQ(failure, static_cast<int>(HelperFailure::notAuthorized));
}

TEST_F(HelperPolkitTest, UserWithoutAnAgentIsToldSo)
{
    // No rule answers for this user, so polkit wants a password, and no agent can ask.
    constexpr uid_t nobody = 65534;
    const int failure = asUser(nobody, nobody, [&] {
        auto opened = HelperConnection::open(command());
        return opened ? 100 : static_cast<int>(opened.error().failure);
    });
    EXPECT_EQ(failure, static_cast<int>(HelperFailure::noAgent));
}

} // namespace
} // namespace wharvel::helper
