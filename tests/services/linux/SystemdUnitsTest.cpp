// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/SystemdUnits.h"

#include <cstdlib>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/FakeSystemd.h"
#include "support/PrivateBus.h"

namespace wharvel {

// Names in failure messages instead of numbers.
static void PrintTo(UnitStopResult result, std::ostream* out)
{
    static constexpr const char* kNames[] = {
        "done",    "canceled",     "timeout",    "failed",         "dependency",
        "skipped", "accessDenied", "noSuchUnit", "busUnavailable", "error"};
    *out << kNames[static_cast<int>(result)];
}

namespace {

using test::FakeSystemd;
using test::PrivateBus;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Sets an environment variable for the life of the object and puts back what was there.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A private bus in the system bus's place, and the user's bus pointing where nothing listens:
// no test reaches the machine's own buses or managers. The stop bound is a hang guard: a
// stop that misses its job's end fails in seconds instead of minutes.
class SystemdUnitsTest : public testing::Test
{
protected:
    PrivateBus m_bus;
    ScopedVariable m_systemBus{"DBUS_SYSTEM_BUS_ADDRESS", m_bus.address()};
    ScopedVariable m_userBus{"DBUS_SESSION_BUS_ADDRESS", m_bus.deadAddress()};
    SystemdUnits m_units{SystemdUnits::Options{.stopBound = std::chrono::seconds(10)}};
};

TEST_F(SystemdUnitsTest, StopAsksSystemdToReplaceWithAStopJobThatMayPromptAndReportsItsEnd)
{
    FakeSystemd systemd(m_bus.address(), {FakeSystemd::Unit("nginx.service")});

    const UnitStopOutcome outcome = m_units.stopUnit("nginx.service", UnitScope::system);

    EXPECT_EQ(outcome.result, UnitStopResult::done);
    EXPECT_THAT(outcome.detail, IsEmpty());
    EXPECT_THAT(systemd.calls(), ElementsAre("StopUnit nginx.service replace interactive=1"));
}

// The result is the one JobRemoved gives for the job StopUnit returned: not another job's,
// not one sent by a client that is not the manager, and not lost when it comes before the
// reply.
TEST_F(SystemdUnitsTest, TheStopJobsOwnResultIsReported)
{
    struct Case
    {
        const char* behaviour;
        UnitStopResult expected;
    };
    const std::vector<Case> cases = {
        {"done", UnitStopResult::done},
        {"canceled", UnitStopResult::canceled},
        {"timeout", UnitStopResult::timeout},
        {"failed", UnitStopResult::failed},
        {"dependency", UnitStopResult::dependency},
        {"skipped", UnitStopResult::skipped},
        {"failed+early", UnitStopResult::failed},
        {"done+early", UnitStopResult::done},
        {"failed+decoy", UnitStopResult::failed},
        {"done+decoy", UnitStopResult::done},
        {"failed+forged", UnitStopResult::failed},
        {"done+forged", UnitStopResult::done},
    };
    std::vector<FakeSystemd::Unit> units;
    for (std::size_t i = 0; i < cases.size(); ++i)
        units.emplace_back("unit" + std::to_string(i) + ".service", cases[i].behaviour);
    FakeSystemd systemd(m_bus.address(), units);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].behaviour);
        EXPECT_EQ(m_units.stopUnit(units[i].name, UnitScope::system).result, cases[i].expected);
    }
}

TEST_F(SystemdUnitsTest, AJobResultSystemdAddedLaterIsAnErrorThatNamesIt)
{
    FakeSystemd systemd(m_bus.address(), {FakeSystemd::Unit("db.service", "frozen")});

    const UnitStopOutcome outcome = m_units.stopUnit("db.service", UnitScope::system);

    EXPECT_EQ(outcome.result, UnitStopResult::error);
    EXPECT_THAT(outcome.detail, HasSubstr("frozen"));
}

TEST_F(SystemdUnitsTest, RefusalsAndErrorsOfTheManagerAreToldApart)
{
    struct Case
    {
        const char* unit;
        std::string behaviour; // empty: the manager does not know the unit
        UnitStopResult expected;
        const char* inDetail;
    };
    const std::vector<Case> cases = {
        {"denied.service", "access-denied", UnitStopResult::accessDenied,
         "org.freedesktop.DBus.Error.AccessDenied"},
        // No agent could ask the user: as good as a refusal.
        {"unasked.service", "interactive-required", UnitStopResult::accessDenied,
         "InteractiveAuthorizationRequired"},
        {"gone.service", "", UnitStopResult::noSuchUnit, "gone.service not loaded"},
        {"masked.service", "masked", UnitStopResult::error,
         "org.freedesktop.systemd1.UnitMasked: Unit masked.service is masked."},
    };
    std::vector<FakeSystemd::Unit> units;
    for (const auto& c : cases) {
        if (!c.behaviour.empty())
            units.emplace_back(c.unit, c.behaviour);
    }
    FakeSystemd systemd(m_bus.address(), units);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const UnitStopOutcome outcome = m_units.stopUnit(c.unit, UnitScope::system);
        EXPECT_EQ(outcome.result, c.expected);
        EXPECT_THAT(outcome.detail, HasSubstr(c.inDetail));
    }
}

TEST_F(SystemdUnitsTest, AStopJobThatDoesNotEndWithinTheBoundIsATimeout)
{
    FakeSystemd systemd(m_bus.address(), {FakeSystemd::Unit("stuck.service", "silent")});
    SystemdUnits units(SystemdUnits::Options{.stopBound = std::chrono::milliseconds(300)});

    const UnitStopOutcome outcome = units.stopUnit("stuck.service", UnitScope::system);

    EXPECT_EQ(outcome.result, UnitStopResult::timeout);
    EXPECT_THAT(systemd.calls(), ElementsAre("StopUnit stuck.service replace interactive=1"));
}

// The bus going away while a stop waits for its job ends the stop, rather than a wait until
// the bound: the job's end can no longer arrive.
TEST_F(SystemdUnitsTest, ABusThatGoesAwayDuringTheStopEndsIt)
{
    FakeSystemd systemd(m_bus.address(), {FakeSystemd::Unit("stuck.service", "silent+routed")});
    // A stop that kept waiting after the bus went would end, this much later, as a timeout.
    SystemdUnits units(SystemdUnits::Options{.stopBound = std::chrono::seconds(60)});
    auto stopping = std::async(std::launch::async, [&units] {
        return units.stopUnit("stuck.service", UnitScope::system);
    });
    ASSERT_TRUE(systemd.waitForCalls(2));
    ASSERT_EQ(systemd.calls().back(), "Answered stuck.service");

    m_bus.stop();

    const UnitStopOutcome outcome = stopping.get();
    // The reply is on its way to the stop, in its socket or already read: the stop ends while
    // waiting for the job, or, rarely, while reading the reply.
    EXPECT_THAT(outcome.result,
                testing::AnyOf(UnitStopResult::error, UnitStopResult::busUnavailable));
    EXPECT_THAT(outcome.detail, testing::Not(IsEmpty()));
}

// Neither a bus where nothing listens nor a bus without a manager on it is an error of the
// unit: systemd cannot be reached.
TEST_F(SystemdUnitsTest, WithoutAManagerToAskTheBusIsUnavailable)
{
    PrivateBus emptyBus;
    for (const std::string& address : {m_bus.deadAddress(), emptyBus.address()}) {
        SCOPED_TRACE(address);
        ScopedVariable systemBus("DBUS_SYSTEM_BUS_ADDRESS", address);

        const UnitStopOutcome outcome = m_units.stopUnit("nginx.service", UnitScope::system);

        EXPECT_EQ(outcome.result, UnitStopResult::busUnavailable);
        EXPECT_THAT(outcome.detail, testing::Not(IsEmpty()));
        EXPECT_EQ(m_units.restartSetting("nginx.service", UnitScope::system), std::nullopt);
    }
}

// Each scope has its own manager: a user unit is never stopped through the system's, nor
// a system unit through the user's.
TEST_F(SystemdUnitsTest, EachScopeAsksTheManagerOnItsOwnBus)
{
    FakeSystemd systemd(m_bus.address(),
                        {FakeSystemd::Unit("syncthing.service").withRestart("on-failure")});
    struct Case
    {
        UnitScope scope;
        const char* busVariable; // the variable that points at the manager's bus
        UnitStopResult expected;
    };
    const std::vector<Case> cases = {
        {UnitScope::user, "DBUS_SESSION_BUS_ADDRESS", UnitStopResult::done},
        {UnitScope::user, "DBUS_SYSTEM_BUS_ADDRESS", UnitStopResult::busUnavailable},
        {UnitScope::system, "DBUS_SYSTEM_BUS_ADDRESS", UnitStopResult::done},
        {UnitScope::system, "DBUS_SESSION_BUS_ADDRESS", UnitStopResult::busUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.scope)) + " with " + c.busVariable);
        ScopedVariable systemBus("DBUS_SYSTEM_BUS_ADDRESS", m_bus.deadAddress());
        ScopedVariable userBus("DBUS_SESSION_BUS_ADDRESS", m_bus.deadAddress());
        ScopedVariable managersBus(c.busVariable, m_bus.address());

        EXPECT_EQ(m_units.stopUnit("syncthing.service", c.scope).result, c.expected);
        const bool reachable = c.expected == UnitStopResult::done;
        EXPECT_EQ(m_units.restartSetting("syncthing.service", c.scope),
                  reachable ? std::optional<std::string>("on-failure") : std::nullopt);
    }
}

TEST_F(SystemdUnitsTest, RestartIsReadFromTheServicesObject)
{
    FakeSystemd systemd(m_bus.address(),
                        {FakeSystemd::Unit("web.service").withRestart("always"),
                         FakeSystemd::Unit("worker.service").withRestart("on-failure").notLoaded(),
                         FakeSystemd::Unit("oneshot.service")});

    EXPECT_EQ(m_units.restartSetting("web.service", UnitScope::system), "always");
    // Not loaded: found by loading it.
    EXPECT_EQ(m_units.restartSetting("worker.service", UnitScope::system), "on-failure");
    // An object without the Service interface (a unit without a file: "not-found").
    EXPECT_EQ(m_units.restartSetting("oneshot.service", UnitScope::system), std::nullopt);
    EXPECT_EQ(m_units.restartSetting("unknown.service", UnitScope::system), std::nullopt);

    EXPECT_THAT(systemd.calls(),
                ElementsAre("GetUnit web.service",
                            "Get web.service org.freedesktop.systemd1.Service Restart",
                            "GetUnit worker.service", "LoadUnit worker.service",
                            "Get worker.service org.freedesktop.systemd1.Service Restart",
                            "GetUnit oneshot.service",
                            "Get oneshot.service org.freedesktop.systemd1.Service Restart",
                            "GetUnit unknown.service", "LoadUnit unknown.service",
                            testing::StartsWith("Get ")));
}

// Only services have Restart=: a scope or slice is not asked.
TEST_F(SystemdUnitsTest, UnitsOtherThanServicesHaveNoRestartToRead)
{
    FakeSystemd systemd(m_bus.address(),
                        {FakeSystemd::Unit("session-2.scope"), FakeSystemd::Unit("user.slice")});

    EXPECT_EQ(m_units.restartSetting("session-2.scope", UnitScope::system), std::nullopt);
    EXPECT_EQ(m_units.restartSetting("user.slice", UnitScope::system), std::nullopt);
    EXPECT_THAT(systemd.calls(), IsEmpty());
}

const std::vector<std::string> kBadNames = {
    "",
    "nginx",
    "nginx.services",
    "nginx.",
    ".service",
    "@tty1.service",
    "getty@.service", // a template: no unit runs under that name
    "web server.service",
    "../nginx.service",
    "a/b.service",
    "nginx.service\n",
    "\x1b]0;title\x07.service", // a terminal's escape sequence
    "nginx;reboot.service",
    std::string("nginx\0x.service", 15),
    std::string(248, 'a') + ".service", // 256 bytes
};

TEST_F(SystemdUnitsTest, ANameSystemdWouldRefuseIsRefusedWithoutAskingTheBus)
{
    FakeSystemd systemd(m_bus.address(), {FakeSystemd::Unit("nginx.service")});

    for (const auto& name : kBadNames) {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_FALSE(SystemdUnits::isValidUnitName(name));
        const UnitStopOutcome outcome = m_units.stopUnit(name, UnitScope::system);
        EXPECT_EQ(outcome.result, UnitStopResult::error);
        EXPECT_THAT(outcome.detail, HasSubstr("not a systemd unit name"));
        // It may reach a terminal: none of the name's control characters come with it.
        EXPECT_THAT(outcome.detail, testing::Not(testing::ContainsRegex("[[:cntrl:]]")));
        EXPECT_EQ(m_units.restartSetting(name, UnitScope::system), std::nullopt);
    }
    // A call that reached the manager is recorded before its answer, so a good name's call
    // made after all of them is the first the manager saw.
    EXPECT_EQ(m_units.stopUnit("nginx.service", UnitScope::system).result, UnitStopResult::done);
    EXPECT_THAT(systemd.calls(), ElementsAre("StopUnit nginx.service replace interactive=1"));
}

const std::vector<std::string> kGoodNames = {
    "nginx.service",
    "getty@tty1.service",
    "systemd-fsck@dev-disk-by\\x2duuid-1234.service",
    "container@web@1.service", // the instance may hold "@" itself
    "session-2.scope",
    "user-1000.slice",
    "-.mount",
    "dev-sda1.device",
    "docker.socket",
    "multi-user.target",
    "proc-sys-fs-binfmt_misc.automount",
    "swapfile.swap",
    "logrotate.timer",
    "cups.path",
    "dbus-:1.2-org.example@0.service",
    std::string(247, 'a') + ".service", // 255 bytes
};

TEST(SystemdUnitNameTest, NamesOfRunningUnitsAreAccepted)
{
    for (const auto& name : kGoodNames)
        EXPECT_TRUE(SystemdUnits::isValidUnitName(name)) << name;
}

// One instance serves any number of threads: each call has a connection of its own, and
// each waits for its own job.
TEST_F(SystemdUnitsTest, StopsOnSeveralThreadsAtOnceEachGetTheirOwnResult)
{
    FakeSystemd systemd(m_bus.address(), {FakeSystemd::Unit("a.service", "done+decoy"),
                                          FakeSystemd::Unit("b.service", "failed+decoy"),
                                          FakeSystemd::Unit("c.service", "canceled")});
    const std::vector<std::pair<std::string, UnitStopResult>> expected = {
        {"a.service", UnitStopResult::done},
        {"b.service", UnitStopResult::failed},
        {"c.service", UnitStopResult::canceled}};
    std::vector<UnitStopResult> results(expected.size(), UnitStopResult::error);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < expected.size(); ++i)
            threads.emplace_back([&, i] {
                results[i] = m_units.stopUnit(expected[i].first, UnitScope::system).result;
            });
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(results[i], expected[i].second) << expected[i].first;
}

} // namespace

} // namespace wharvel
