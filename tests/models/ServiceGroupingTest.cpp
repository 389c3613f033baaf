// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ServiceGrouping.h"

#include <gtest/gtest.h>

#include "support/FakeServices.h"

namespace wharvel::test {
namespace {

PortInfo inUnit(PortInfo record, std::string unit)
{
    ProcessIdentity identity;
    identity.unit = std::move(unit);
    identity.unitScope = UnitScope::system;
    record.process->identity = std::move(identity);
    return record;
}

PortInfo inContainer(PortInfo record, std::string name)
{
    ProcessIdentity identity;
    identity.container = ContainerRef{ContainerEngine::podman, "", std::move(name)};
    record.process->identity = std::move(identity);
    return record;
}

std::vector<std::vector<std::uint16_t>> portsOf(const std::vector<ProcessGroup>& groups)
{
    std::vector<std::vector<std::uint16_t>> out;
    for (const ProcessGroup& g : groups)
        out.push_back(g.portNumbers);
    return out;
}

TEST(ServiceGroupingTest, LabelledRecordsGroupByLabelTheRestByProcessOrOwner)
{
    // A socket whose process cannot be seen, in a container's network namespace: its label
    // comes from the namespace, and it has no process to name the group.
    PortInfo hiddenInContainer = makeHiddenPort(9, 1000, "ann", 9000);
    hiddenInContainer.netns =
        NetworkNamespaceTag{"net:[4026532201]", ContainerRef{ContainerEngine::podman, "", "db"}};
    const std::vector<PortInfo> records = {
        makePort(1, "sshd", 22),
        inUnit(makePort(2, "nginx", 80), "Nginx.service"),
        inContainer(makePort(3, "postgres", 5432), "db"),
        inUnit(makePort(4, "nginx-worker", 8080), "Nginx.service"),
        hiddenInContainer,
        makeHiddenPort(10, 1001, "bob", 7000),
        inContainer(makePort(5, "redis", 6379), "cache"),
        makePort(1, "sshd", 2222),
    };
    const std::vector<ProcessGroup> groups = groupPortsByService(records);
    // Labels ignoring case: cache, db, Nginx.service; then sshd, then bob's hidden socket.
    EXPECT_EQ(portsOf(groups), (std::vector<std::vector<std::uint16_t>>{
                                   {6379}, {5432, 9000}, {80, 8080}, {22, 2222}, {7000}}));
    ASSERT_EQ(groups.size(), 5U);
    // A group takes its first record's process: two processes of one service stand together.
    EXPECT_EQ(groups[2].process->id, 2);
    EXPECT_EQ(groups[2].ports[1].process->id, 4);
    EXPECT_EQ(groups[1].process->id, 3);
    EXPECT_EQ(groups[3].key(), "1");
    EXPECT_FALSE(groups[4].process);
    EXPECT_EQ(groups[4].uid, 1001U);

    // Nothing labelled: exactly the grouping by process.
    const std::vector<PortInfo> plain = {makePort(1, "sshd", 22), makePort(7, "bash", 8080),
                                         makeHiddenPort(11, 0, "root", 25)};
    EXPECT_EQ(groupPortsByService(plain), groupPorts(plain));
    EXPECT_TRUE(groupPortsByService({}).empty());
}

} // namespace
} // namespace wharvel::test
