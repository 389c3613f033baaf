// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ServiceGrouping.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "models/RecordIdentity.h"

namespace wharvel {

std::vector<ProcessGroup> groupPortsByService(const std::vector<PortInfo>& ports)
{
    std::vector<std::string> labels;
    std::vector<std::vector<std::size_t>> members;
    std::unordered_map<std::string, std::size_t> indexByLabel;
    std::vector<PortInfo> unlabelled;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::optional<std::string> label = serviceLabel(ports[i]);
        if (!label) {
            unlabelled.push_back(ports[i]);
            continue;
        }
        auto [it, inserted] = indexByLabel.try_emplace(*label, members.size());
        if (inserted) {
            labels.push_back(std::move(*label));
            members.emplace_back();
        }
        members[it->second].push_back(i);
    }

    std::vector<std::size_t> order(members.size());
    for (std::size_t g = 0; g < order.size(); ++g)
        order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return compareIgnoringCase(labels[a], labels[b]) < 0;
    });

    std::vector<ProcessGroup> groups;
    groups.reserve(members.size());
    for (std::size_t g : order) {
        ProcessGroup group;
        const PortInfo& first = ports[members[g].front()];
        group.process = first.process;
        if (!first.process) {
            group.uid = first.uid;
            group.user = first.user;
        }
        group.ports.reserve(members[g].size());
        for (std::size_t i : members[g]) {
            group.ports.push_back(ports[i]);
            group.portNumbers.push_back(ports[i].port);
        }
        groups.push_back(std::move(group));
    }
    std::vector<ProcessGroup> rest = groupPorts(unlabelled);
    groups.insert(groups.end(), std::make_move_iterator(rest.begin()),
                  std::make_move_iterator(rest.end()));
    return groups;
}

} // namespace wharvel
