// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace wharvel::test {

// A fresh folder below the system's temporary folder, removed with everything in it when
// the object goes.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // `relative` below the folder, as a string for the APIs that take one.
    std::string operator/(const std::string& relative) const
    {
        return (m_path / relative).string();
    }

private:
    std::filesystem::path m_path;
};

} // namespace wharvel::test
