// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace wharvel::test {

// Makes a file or folder read-only for this process until destroyed: by its mode bits for an
// ordinary user, and for root (whom mode bits do not stop) with the file system's immutable
// flag. isReadOnly() is false where neither works (an immutable flag needs ext4, XFS, btrfs
// and the like); a test then skips.
class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(std::string path);
    ~ReadOnlyPath();

    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool isReadOnly() const { return m_readOnly; }

private:
    std::string m_path;
    bool m_readOnly = false;
    bool m_immutable = false;
    unsigned m_mode = 0;
};

} // namespace wharvel::test
