// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ReadOnlyPath.h"

#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wharvel::test {
namespace {

// Sets or clears FS_IMMUTABLE_FL through a descriptor of the path; O_RDONLY works for files
// and folders alike.
bool setImmutable(const std::string& path, bool immutable)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

ReadOnlyPath::ReadOnlyPath(std::string path) : m_path(std::move(path))
{
    struct stat status = {};
    if (::stat(m_path.c_str(), &status) != 0)
        return;
    m_mode = status.st_mode & 07777;
    if (::geteuid() == 0) {
        m_immutable = setImmutable(m_path, true);
    } else if (::chmod(m_path.c_str(), m_mode & ~0222u) != 0) {
        return;
    }
    m_readOnly = ::access(m_path.c_str(), W_OK) != 0;
}

ReadOnlyPath::~ReadOnlyPath()
{
    if (m_immutable)
        setImmutable(m_path, false);
    else if (m_mode != 0)
        ::chmod(m_path.c_str(), m_mode);
}

} // namespace wharvel::test
