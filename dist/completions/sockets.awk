# SPDX-License-Identifier: GPL-3.0-or-later
# Reads `wharvel-cli list --json`, one socket object to a line, and prints completion
# candidates as "value<TAB>description", each value once:
#   want=pids     the pid of every process that has a socket
#   want=ports    every listening TCP port and every bound, unconnected UDP port
#   want=targets  both; a port as :PORT and as PORT/tcp or PORT/udp
# Keys are found by name, so their order does not matter. JSON escapes every quote inside a
# string, so a key pattern, which starts with a bare quote, never matches inside a value.
# The program holds no quote or backslash: the completion scripts quote it whole.
function field(key, pattern,    skip) {
    if (!match($0, Q key Q ":" pattern))
        return ""
    skip = length(key) + 3
    return substr($0, RSTART + skip, RLENGTH - skip)
}
function offer(value, description) {
    if (!(value in seen)) {
        seen[value] = 1
        print value T description
    }
}
BEGIN { Q = sprintf("%c", 34); T = sprintf("%c", 9) }
{
    pid = field("pid", "[0-9]+")
    if (pid == "")
        next
    name = field("processName", Q "[^" Q "]*")
    name = substr(name, 2)
    if (name == "")
        name = "pid " pid
    if (want != "ports")
        offer(pid, name)
    if (want == "pids")
        next
    port = field("port", "[0-9]+")
    protocol = tolower(field("protocol", Q "[A-Za-z]+"))
    protocol = substr(protocol, 2)
    bound = match($0, Q "remoteAddress" Q ":null")
    if (port == "" || !((protocol == "tcp" && index($0, Q "state" Q ":" Q "LISTEN" Q)) || (protocol == "udp" && bound)))
        next
    if (want == "ports") {
        offer(port, name " (pid " pid ")")
        next
    }
    offer(":" port, name " (pid " pid ")")
    offer(port "/" protocol, name " (pid " pid ")")
}
