// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <sys/types.h>

namespace wharvel::test {

// A temporary folder laid out like /proc, for the services' injectable proc root. It is
// removed with the object.
class FakeProcRoot
{
public:
    FakeProcRoot();
    ~FakeProcRoot();
    FakeProcRoot(const FakeProcRoot&) = delete;
    FakeProcRoot& operator=(const FakeProcRoot&) = delete;

    const std::string& path() const { return m_path; }

    // Writes <pid>/<leaf> with the text, creating the process's folder.
    void write(pid_t pid, const std::string& leaf, const std::string& text) const;

    // Makes <pid>/<leaf> a symbolic link to target, which need not exist (like "exe").
    void link(pid_t pid, const std::string& leaf, const std::string& target) const;

private:
    std::string m_path;
};

} // namespace wharvel::test
