// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace wharvel::test {

// A real polkit for one test suite: the system bus and polkitd (started here unless already
// running), a test copy of the helper's action, a rules file answering YES for one test user
// and NO for another, and the two users. Everything it started it stops by pid, everything
// it installed it removes. Needs root.
class PolkitFixture
{
public:
    static constexpr const char* allowedUser = "wharvel-e2e-yes";
    static constexpr const char* refusedUser = "wharvel-e2e-no";

    // Empty when set-up succeeded, otherwise why it did not.
    std::string setUp(const std::string& policyText, const std::string& actionId);
    void tearDown();

    static uid_t uidOf(const char* user);
    static gid_t gidOf(const char* user);

private:
    pid_t m_busPid = -1;
    pid_t m_polkitdPid = -1;
    std::vector<std::string> m_createdUsers;
    std::vector<std::string> m_installedFiles;
};

} // namespace wharvel::test
