// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeProcRoot.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>

namespace wharvel::test {

namespace fs = std::filesystem;

FakeProcRoot::FakeProcRoot()
{
    std::string pattern = (fs::temp_directory_path() / "wharvel-proc-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

FakeProcRoot::~FakeProcRoot()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

void FakeProcRoot::write(pid_t pid, const std::string& leaf, const std::string& text) const
{
    const fs::path folder = fs::path(m_path) / std::to_string(pid);
    fs::create_directories(folder);
    std::ofstream(folder / leaf, std::ios::binary) << text;
}

void FakeProcRoot::link(pid_t pid, const std::string& leaf, const std::string& target) const
{
    const fs::path folder = fs::path(m_path) / std::to_string(pid);
    fs::create_directories(folder);
    fs::create_symlink(target, folder / leaf);
}

} // namespace wharvel::test
