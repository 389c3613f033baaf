// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/SystemdUnits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include <systemd/sd-bus.h>

namespace wharvel {

namespace {

constexpr const char* kService = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";

struct BusClose
{
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;

struct SlotUnref
{
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

struct MessageUnref
{
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// An sd_bus_error that frees what it holds.
class BusError
{
public:
    BusError() = default;
    ~BusError() { sd_bus_error_free(&m_error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;

    sd_bus_error* get() { return &m_error; }
    bool isSet() const { return sd_bus_error_is_set(&m_error) != 0; }
    bool has(const char* name) const { return sd_bus_error_has_name(&m_error, name) != 0; }
    std::string name() const { return m_error.name ? m_error.name : ""; }
    std::string message() const { return m_error.message ? m_error.message : ""; }

private:
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

std::string errnoText(int negativeErrno)
{
    return std::strerror(-negativeErrno);
}

std::string_view busName(UnitScope scope)
{
    return scope == UnitScope::user ? "the user's session bus" : "the system bus";
}

// The manager's bus: a connection of our own, closed when the result goes.
std::pair<Bus, int> openBus(UnitScope scope)
{
    sd_bus* bus = nullptr;
    const int opened = scope == UnitScope::user ? sd_bus_open_user(&bus) : sd_bus_open_system(&bus);
    if (opened < 0)
        return {Bus(), opened};
    return {Bus(bus), 0};
}

UnitStopOutcome cannotConnect(UnitScope scope, int negativeErrno)
{
    return {UnitStopResult::busUnavailable,
            "Cannot connect to " + std::string(busName(scope)) + ": " + errnoText(negativeErrno)};
}

// What a failed call means. Names come from the manager (or polkit through it) and from the
// bus daemon; a call that never got an answer has only an errno, which sd-bus may also have
// turned into a generic name.
UnitStopOutcome outcomeOfFailedCall(const BusError& error, int negativeErrno, UnitScope scope)
{
    const std::string detail =
        error.isSet() ? error.name() + ": " + error.message() : errnoText(negativeErrno);
    // Polkit said no, or would have had to ask and could not (no agent, or the caller is
    // not in a session that may be asked).
    if (error.has("org.freedesktop.DBus.Error.AccessDenied") ||
        error.has("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
        return {UnitStopResult::accessDenied, detail};
    if (error.has("org.freedesktop.systemd1.NoSuchUnit"))
        return {UnitStopResult::noSuchUnit, detail};
    // The bus is there and no manager owns systemd's name on it (a container, a session
    // without a user manager): to the user, systemd cannot be reached.
    if (error.has("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error.has("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {UnitStopResult::busUnavailable, detail};
    if (error.has("org.freedesktop.DBus.Error.NoReply") ||
        error.has("org.freedesktop.DBus.Error.Timeout") || negativeErrno == -ETIMEDOUT)
        return {UnitStopResult::timeout, "systemd did not answer in time"};
    switch (-negativeErrno) {
    case ECONNRESET:
    case ECONNREFUSED:
    case ENOTCONN:
    case EPIPE:
        return cannotConnect(scope, negativeErrno);
    default:
        break;
    }
    return {UnitStopResult::error, detail};
}

// The stop job's end as JobRemoved tells it. Results a later systemd may add are errors
// that name the word.
UnitStopOutcome outcomeOfJobResult(std::string_view result)
{
    static constexpr std::array<std::pair<std::string_view, UnitStopResult>, 6> kResults{{
        {"done", UnitStopResult::done},
        {"canceled", UnitStopResult::canceled},
        {"timeout", UnitStopResult::timeout},
        {"failed", UnitStopResult::failed},
        {"dependency", UnitStopResult::dependency},
        {"skipped", UnitStopResult::skipped},
    }};
    for (const auto& [word, value] : kResults) {
        if (word == result)
            return {value, ""};
    }
    return {UnitStopResult::error,
            "systemd ended the stop job with \"" + std::string(result) + "\""};
}

// The JobRemoved signals seen on the connection, by job path. Filled from the moment the
// match is in place, so a job that ends before StopUnit's reply is read is still found.
struct FinishedJobs
{
    std::map<std::string, std::string> results;
};

int onJobRemoved(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    std::uint32_t id = 0;
    const char* job = nullptr;
    const char* unit = nullptr;
    const char* result = nullptr;
    if (sd_bus_message_read(message, "uoss", &id, &job, &unit, &result) < 0)
        return 0;
    try {
        static_cast<FinishedJobs*>(userdata)->results[job] = result;
    } catch (...) {
        // Out of memory in a C callback: the wait ends at its bound instead.
    }
    return 0;
}

std::uint64_t microseconds(std::chrono::steady_clock::duration duration)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    return us > 0 ? static_cast<std::uint64_t>(us) : 1; // 0 would mean sd-bus's default
}

// The object path of a unit: GetUnit answers for loaded units only, LoadUnit loads the unit
// file first (reading it needs no privilege).
std::optional<std::string> unitObjectPath(sd_bus* bus, const std::string& unit)
{
    for (const char* method : {"GetUnit", "LoadUnit"}) {
        BusError error;
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(bus, kService, kManagerPath, kManagerInterface, method, error.get(),
                               &reply, "s", unit.c_str()) < 0) {
            if (error.has("org.freedesktop.systemd1.NoSuchUnit"))
                continue;
            return std::nullopt;
        }
        const Message owned(reply);
        const char* path = nullptr;
        if (sd_bus_message_read(reply, "o", &path) < 0)
            return std::nullopt;
        return std::string(path);
    }
    return std::nullopt;
}

// A name for a message: whoever prints it gets no control characters from it (the name came
// from a process's cgroup path, which its owner chose).
std::string quoted(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
            result += c;
        } else {
            result += "\\x";
            result += kHex[byte >> 4];
            result += kHex[byte & 0xf];
        }
    }
    return result + "\"";
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

SystemdUnits::SystemdUnits() = default;

SystemdUnits::SystemdUnits(Options options) : m_options(options) {}

bool SystemdUnits::isValidUnitName(std::string_view name)
{
    // systemd's own rule (unit_name_is_valid): a prefix, optionally "@instance", then
    // ".type". The unit types a manager knows.
    static constexpr std::array<std::string_view, 11> kTypes{
        "service", "socket", "target", "device", "mount", "automount",
        "swap",    "timer",  "path",   "slice",  "scope"};
    constexpr std::size_t kMaxLength = 255;
    if (name.empty() || name.size() > kMaxLength)
        return false;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    const auto type = name.substr(dot + 1);
    if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end())
        return false;
    const auto isUnitChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ':' || c == '-' || c == '_' || c == '.' || c == '\\';
    };
    const auto prefixAndInstance = name.substr(0, dot);
    const auto at = prefixAndInstance.find('@');
    for (const char c : prefixAndInstance) {
        if (!isUnitChar(c) && c != '@')
            return false;
    }
    if (at == std::string_view::npos)
        return true;
    // "@" may not start the name, and a template (nothing between "@" and the type) names
    // no unit that runs.
    return at != 0 && at + 1 < prefixAndInstance.size();
}

UnitStopOutcome SystemdUnits::stopUnit(const std::string& unit, UnitScope scope)
{
    if (!isValidUnitName(unit))
        return {UnitStopResult::error, quoted(unit) + " is not a systemd unit name"};
    const auto deadline = std::chrono::steady_clock::now() + m_options.stopBound;

    auto [bus, openError] = openBus(scope);
    if (!bus)
        return cannotConnect(scope, openError);
    // Lets polkit ask the user (through an agent) whether this caller may stop the unit,
    // rather than refusing at once.
    sd_bus_set_allow_interactive_authorization(bus.get(), 1);

    // Subscribed before the call: the job may end before StopUnit's reply has been read.
    FinishedJobs finished;
    sd_bus_slot* rawSlot = nullptr;
    const int matched =
        sd_bus_match_signal(bus.get(), &rawSlot, kService, kManagerPath, kManagerInterface,
                            "JobRemoved", onJobRemoved, &finished);
    if (matched < 0)
        return outcomeOfFailedCall(BusError(), matched, scope);
    const Slot slot(rawSlot);
    // Some managers send job signals to subscribed clients only; newer ones always tell the
    // client that queued the job. The answer does not matter.
    sd_bus_call_method(bus.get(), kService, kManagerPath, kManagerInterface, "Subscribe", nullptr,
                       nullptr, "");

    sd_bus_message* rawCall = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &rawCall, kService, kManagerPath,
                                           kManagerInterface, "StopUnit");
    if (r < 0)
        return outcomeOfFailedCall(BusError(), r, scope);
    const Message call(rawCall);
    r = sd_bus_message_append(call.get(), "ss", unit.c_str(), "replace");
    if (r < 0)
        return outcomeOfFailedCall(BusError(), r, scope);

    BusError error;
    sd_bus_message* rawReply = nullptr;
    r = sd_bus_call(bus.get(), call.get(),
                    microseconds(deadline - std::chrono::steady_clock::now()), error.get(),
                    &rawReply);
    if (r < 0)
        return outcomeOfFailedCall(error, r, scope);
    const Message reply(rawReply);
    const char* jobPath = nullptr;
    r = sd_bus_message_read(reply.get(), "o", &jobPath);
    if (r < 0)
        return outcomeOfFailedCall(BusError(), r, scope);
    const std::string job(jobPath);

    for (;;) {
        if (const auto found = finished.results.find(job); found != finished.results.end())
            return outcomeOfJobResult(found->second);
        r = sd_bus_process(bus.get(), nullptr);
        if (r < 0)
            return {UnitStopResult::error, "Lost the connection to " + std::string(busName(scope)) +
                                               " before the stop job ended: " + errnoText(r)};
        if (r > 0)
            continue; // it may have handled the signal; more may be queued
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return {UnitStopResult::timeout,
                    "systemd did not report the end of the stop job in time"};
        r = sd_bus_wait(bus.get(), microseconds(left));
        if (r < 0 && r != -EINTR)
            return {UnitStopResult::error, "Lost the connection to " + std::string(busName(scope)) +
                                               " before the stop job ended: " + errnoText(r)};
    }
}

std::optional<std::string> SystemdUnits::restartSetting(const std::string& unit, UnitScope scope)
{
    // Restart= belongs to services only: no other unit type has it to read.
    if (!isValidUnitName(unit) || !endsWith(unit, ".service"))
        return std::nullopt;
    auto [bus, openError] = openBus(scope);
    if (!bus)
        return std::nullopt;
    const auto path = unitObjectPath(bus.get(), unit);
    if (!path)
        return std::nullopt;
    BusError error;
    char* value = nullptr;
    if (sd_bus_get_property_string(bus.get(), kService, path->c_str(),
                                   "org.freedesktop.systemd1.Service", "Restart", error.get(),
                                   &value) < 0)
        return std::nullopt;
    std::string setting(value);
    std::free(value);
    return setting;
}

} // namespace wharvel
