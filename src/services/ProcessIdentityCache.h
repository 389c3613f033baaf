// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

#include "models/PortProcess.h"
#include "models/ProcessIdentity.h"
#include "services/linux/ContainerProcesses.h"
#include "services/linux/ProcFs.h"

namespace wharvel {

// The identity of every process a scan met, read once per process and kept across scans: a
// process is known by its pid and start time, so a pid taken over by a new process is read
// afresh, and by its name and executable, so a process that ran another program since is too.
// Thread-safe: a scan's workers look processes up at the same time.
//
// A scan brackets its look-ups with beginScan() and endScan(); endScan() drops the processes
// that scan did not look up (gone, or holding no socket any more), so the cache never outgrows
// the processes that hold sockets.
class ProcessIdentityCache
{
public:
    // What the cache holds for one process.
    struct Entry
    {
        std::shared_ptr<const ProcessIdentity> identity;
        // Where a docker-proxy sends its traffic, from its command line.
        std::optional<containerprocesses::DockerProxyArguments> proxy;
    };

    // One scan's look-ups: begun when made, ended (endScan) when destroyed, on every way out
    // of the scan. Made with no cache, it looks nothing up.
    class Scan
    {
    public:
        explicit Scan(ProcessIdentityCache* cache)
            : m_cache(cache), m_number(cache ? cache->beginScan() : 0)
        {}
        ~Scan()
        {
            if (m_cache)
                m_cache->endScan(m_number);
        }
        Scan(const Scan&) = delete;
        Scan& operator=(const Scan&) = delete;

        // Whether look-ups are made: the stat they need is then worth reading.
        bool active() const { return m_cache != nullptr; }
        std::optional<Entry> lookUp(int procRoot, const PortProcess& process,
                                    const procfs::StatFields& stat,
                                    std::optional<std::uint32_t> ownerUid) const
        {
            if (!m_cache)
                return std::nullopt;
            return m_cache->lookUp(procRoot, process, stat, ownerUid, m_number);
        }

    private:
        ProcessIdentityCache* m_cache;
        std::uint64_t m_number;
    };

    // A number for the scan that is starting; scans may overlap.
    std::uint64_t beginScan();

    // The entry of `process` below the proc root descriptor `procRoot`, read now unless the
    // cache knows this very process (pid and the start time in `stat`). `process` and `stat`
    // are what the scan read of it: its name and executable tell its role, and the scan reads
    // the stat it needs anyway, so a process the cache knows costs no read at all.
    // `ownerUid` is the owner of the process's sockets, when the kernel said: a rootless
    // container's process is never the host's root, so root's processes need no look for one.
    Entry lookUp(int procRoot, const PortProcess& process, const procfs::StatFields& stat,
                 std::optional<std::uint32_t> ownerUid, std::uint64_t scan);

    // The entry a look-up left for `pid`, without reading anything.
    std::optional<Entry> find(pid_t pid) const;

    // Drops the processes not looked up since `scan` began (or since the oldest scan still
    // running began).
    void endScan(std::uint64_t scan);

    std::size_t size() const;
    // How many processes were read rather than answered from the cache, since construction.
    std::uint64_t reads() const { return m_reads.load(std::memory_order_relaxed); }

private:
    struct Slot
    {
        std::uint64_t startTicks = 0;
        std::string name; // the program the entry was read for
        std::optional<std::string> path;
        Entry entry;
        std::atomic<std::uint64_t> lastScan{0};
    };

    mutable std::shared_mutex m_mutex;
    std::unordered_map<pid_t, std::unique_ptr<Slot>> m_slots;
    std::uint64_t m_scans = 0;            // under m_mutex
    std::vector<std::uint64_t> m_running; // the scans begun and not ended, under m_mutex
    std::atomic<std::uint64_t> m_reads{0};
};

} // namespace wharvel
