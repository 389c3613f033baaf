// SPDX-License-Identifier: GPL-3.0-or-later
// Holds TCP listeners on 127.0.0.1 for the scan comparison, on ports the kernel picks.
//
//   remote_bench_listeners OPEN SILENT PORTFILE
// OPEN listeners accept normally; SILENT ones have a full accept queue, so the kernel
// drops every SYN sent to them and a probe never hears back. Writes the open ports on
// the first line of PORTFILE and the silent ones on the second, comma-separated, then
// waits until it is killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int listenOn(int backlog, int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listener");
        std::exit(1);
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OPEN SILENT PORTFILE\n", argv[0]);
        return 2;
    }
    const int openCount = std::atoi(argv[1]);
    const int silentCount = std::atoi(argv[2]);
    std::string open, silent;
    std::vector<int> keep;
    for (int i = 0; i < openCount; ++i) {
        int port = 0;
        keep.push_back(listenOn(128, port));
        if (!open.empty())
            open += ',';
        open += std::to_string(port);
    }
    for (int i = 0; i < silentCount; ++i) {
        int port = 0;
        keep.push_back(listenOn(0, port));
        // One queued connection fills a backlog of 0.
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (filler < 0 ||
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("filler");
            return 1;
        }
        keep.push_back(filler);
        if (!silent.empty())
            silent += ',';
        silent += std::to_string(port);
    }
    const std::string temporary = std::string(argv[3]) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) {
        std::perror(argv[3]);
        return 1;
    }
    std::fprintf(file, "%s\n%s\n", open.c_str(), silent.c_str());
    std::fclose(file);
    std::rename(temporary.c_str(), argv[3]); // appears complete or not at all
    for (;;)
        pause();
}
