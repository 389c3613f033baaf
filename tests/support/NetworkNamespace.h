// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace wharvel::test {

// Runs `body` in a forked child inside a network namespace of its own, loopback up and nothing
// else, and returns what the body returned: the text of its failures, empty when it passed
// (GoogleTest's assertions do not cross a fork). Everything the body forks or starts shares
// the namespace; the test's own process never enters it. Needs root.
std::string runInNetworkNamespace(const std::function<std::string()>& body);

// What `ip link set lo up` does, in the calling process's namespace; the error text, empty on
// success.
std::string bringLoopbackUp();

// Collects the failures of a body that runs where GoogleTest's assertions cannot report.
class Failures
{
public:
    // Notes `message` when `condition` is false; returns the condition.
    bool expect(bool condition, const std::string& message);
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace wharvel::test
