// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/ScanResult.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>

#include <sys/random.h>

namespace wharvel {

namespace {

// Random bytes for UUIDs, drawn from the kernel a block at a time. Each thread keeps
// its own block, so no lock is needed and a full-range scan costs a few hundred
// getrandom() calls rather than one per result.
class RandomBlock
{
public:
    void fill(std::uint8_t* out, std::size_t size)
    {
        while (size > 0) {
            if (m_pos == m_bytes.size())
                refill();
            const std::size_t n = std::min(size, m_bytes.size() - m_pos);
            std::memcpy(out, m_bytes.data() + m_pos, n);
            m_pos += n;
            out += n;
            size -= n;
        }
    }

private:
    void refill()
    {
        std::size_t filled = 0;
        while (filled < m_bytes.size()) {
            const ssize_t n = getrandom(m_bytes.data() + filled, m_bytes.size() - filled, 0);
            if (n > 0) {
                filled += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                fallback(filled);
                break;
            }
        }
        m_pos = 0;
    }

    // Only when getrandom() is unavailable (a kernel older than 3.17 or a seccomp
    // filter): uniqueness, not secrecy, is what a result id needs.
    void fallback(std::size_t from)
    {
        static thread_local std::mt19937_64 engine{std::random_device{}()};
        for (std::size_t i = from; i < m_bytes.size(); ++i)
            m_bytes[i] = static_cast<std::uint8_t>(engine());
    }

    std::array<std::uint8_t, 512> m_bytes{};
    std::size_t m_pos = m_bytes.size();
};

} // namespace

Uuid makeUuid()
{
    static thread_local RandomBlock random;
    Uuid uuid;
    random.fill(uuid.data(), uuid.size());
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40); // version 4
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuid;
}

std::string toString(const Uuid& uuid)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += digits[uuid[i] >> 4];
        out += digits[uuid[i] & 0x0F];
    }
    return out;
}

std::optional<std::string> ScanResult::formattedLatency() const
{
    if (!latency)
        return std::nullopt;
    // Whole seconds and the rest apart, so that long latencies keep their precision.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*latency);
    const double ms = static_cast<double>(seconds.count()) * 1000.0 +
                      static_cast<double>((*latency - seconds).count()) / 1e6;
    // to_chars, unlike printf, ignores LC_NUMERIC: the GUI sets the user's locale, and the
    // text keeps its decimal point there too.
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, ms, std::chars_format::fixed, 1);
    if (ec != std::errc())
        return std::nullopt;
    return std::string(buffer, end) + " ms";
}

} // namespace wharvel
