// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/HostnameResolver.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include "support/ChildProcess.h"

using wharvel::HostnameResolver;
using wharvel::test::runInChild;

namespace {

// A look-up that answers from a table and records what it was asked.
class RecordingLookup
{
public:
    explicit RecordingLookup(std::map<std::string, std::string> names = {})
        : m_names(std::move(names))
    {}

    HostnameResolver::ReverseLookup function()
    {
        return [this](const std::string& address) -> std::optional<std::string> {
            const std::lock_guard lock(m_mutex);
            m_asked.push_back(address);
            if (const auto found = m_names.find(address); found != m_names.end())
                return found->second;
            return std::nullopt;
        };
    }

    std::vector<std::string> asked()
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_names;
    std::vector<std::string> m_asked;
};

TEST(HostnameResolver, TextsThatAreNotLookedUpGiveNoneWithoutALookUp)
{
    RecordingLookup lookup({{"127.0.0.1", "localhost"}, {"::1", "localhost"}});
    HostnameResolver resolver(lookup.function());
    for (const char* text :
         {"", "*", "localhost", "example.org", "fe80::1%en0", "fe80::1%lo", "127.0.0.1", "::1",
          "1.2.3", " 10.0.0.1", "10.0.0.1 ", "[::1]", "256.1.1.1", "10.0.0.1:80"}) {
        EXPECT_EQ(resolver.resolve(text), std::nullopt) << text;
    }
    EXPECT_THAT(lookup.asked(), testing::IsEmpty());
}

TEST(HostnameResolver, LiteralsAreLookedUpAndFoundNamesAreCached)
{
    RecordingLookup lookup({{"127.0.0.2", "two.local"},
                            {"192.0.2.7", "peer.example"},
                            {"2001:db8::1", "six.example"},
                            {"::ffff:10.0.0.1", "mapped.example"}});
    HostnameResolver resolver(lookup.function());
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.2", "two.local"},
        {"192.0.2.7", "peer.example"},
        {"2001:db8::1", "six.example"},
        {"::ffff:10.0.0.1", "mapped.example"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [address, name] : cases)
            EXPECT_EQ(resolver.resolve(address), name) << address;
    }
    // The second round came from the cache.
    EXPECT_THAT(lookup.asked(),
                testing::ElementsAre("127.0.0.2", "192.0.2.7", "2001:db8::1", "::ffff:10.0.0.1"));
}

TEST(HostnameResolver, FailuresAreNotCached)
{
    RecordingLookup lookup;
    HostnameResolver resolver(lookup.function());
    EXPECT_EQ(resolver.resolve("192.0.2.1"), std::nullopt);
    EXPECT_EQ(resolver.resolve("192.0.2.1"), std::nullopt);
    EXPECT_THAT(lookup.asked(), testing::ElementsAre("192.0.2.1", "192.0.2.1"));
}

TEST(HostnameResolver, ManyThreadsShareOneCache)
{
    std::atomic<int> lookups = 0;
    HostnameResolver resolver([&lookups](const std::string& address) {
        ++lookups;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::optional<std::string>("host-" + address);
    });
    std::vector<std::jthread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&resolver, &wrong] {
            for (int round = 0; round < 20; ++round) {
                for (int i = 1; i <= 4; ++i) {
                    const std::string address = "10.0.0." + std::to_string(i);
                    if (resolver.resolve(address) != "host-" + address)
                        ++wrong;
                }
            }
        });
    }
    threads.clear();
    EXPECT_EQ(wrong, 0);
    // Concurrent first calls may each look up; after that every call is a cache hit.
    EXPECT_LE(lookups, 8 * 4);
    const int before = lookups;
    EXPECT_EQ(resolver.resolve("10.0.0.1"), "host-10.0.0.1");
    EXPECT_EQ(lookups, before);
}

// The real getaddrinfo/getnameinfo path, inside a network namespace of its own so that a
// question that /etc/hosts cannot answer finds no network to leave by.
TEST(HostnameResolver, SystemLookUpReadsTheHostsFileAndGivesNoneWithoutARecord)
{
    const int result = runInChild([] {
        if (::unshare(CLONE_NEWNET) != 0)
            return 100;
        const auto loopback = HostnameResolver::systemReverseLookup("127.0.0.1");
        if (!loopback || loopback->empty() || *loopback == "127.0.0.1")
            return 1;
        if (HostnameResolver::systemReverseLookup("192.0.2.1"))
            return 2;
        if (HostnameResolver::systemReverseLookup("not an address"))
            return 3;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
