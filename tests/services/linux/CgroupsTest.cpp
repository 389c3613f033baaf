// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/Cgroups.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/ModelPrinters.h"

namespace wharvel {
namespace {

// Container ids as engines write them: 64 lower-case hex digits.
const std::string dockerId = "3f4e8a0c2b6d1e9f7a5c3b1d0e2f4a6c8b0d2e4f6a8c0b2d4e6f8a0c2b4d6e8f";
const std::string podmanId = "9c1b7e5d3a2f0e8c6b4a2d0f8e6c4a2b0d9f7e5c3a1b9d7f5e3c1a9b7d5f3e1c";
const std::string kubeId = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string userManager = "/user.slice/user-1000.slice/user@1000.service";

// The parts of an identity a cgroup can tell.
ProcessIdentity expected(std::optional<std::string> unit, std::optional<UnitScope> scope,
                         std::optional<ContainerRef> container = std::nullopt,
                         std::optional<std::string> app = std::nullopt)
{
    ProcessIdentity identity;
    identity.unit = std::move(unit);
    identity.unitScope = scope;
    identity.container = std::move(container);
    identity.sandboxApp = std::move(app);
    return identity;
}

ContainerRef ref(ContainerEngine engine, const std::string& id)
{
    return ContainerRef{engine, id, id.substr(0, 12)};
}

constexpr auto sys = UnitScope::system;
constexpr auto user = UnitScope::user;
constexpr auto docker = ContainerEngine::docker;
constexpr auto podman = ContainerEngine::podman;
constexpr auto containerd = ContainerEngine::containerd;

// Real /proc/<pid>/cgroup texts of cgroup v1, hybrid and v2 machines, and what each says.
TEST(Cgroups, UnitContainerAndApplicationFromRealCgroupFiles)
{
    const std::string v1Controllers = "12:pids:/\n11:memory:/\n4:cpu,cpuacct:/\n";
    struct Case
    {
        const char* what;
        std::string text;
        ProcessIdentity identity;
    };
    const Case cases[] = {
        // systemd units, system and user.
        {"v2 system service", "0::/system.slice/nginx.service\n", expected("nginx.service", sys)},
        {"v1: the name=systemd line, whatever the controllers say",
         "11:memory:/user.slice\n4:cpu,cpuacct:/system.slice\n"
         "1:name=systemd:/system.slice/ssh.service\n",
         expected("ssh.service", sys)},
        {"hybrid: name=systemd before the unified line",
         "12:pids:/system.slice/cron.service\n1:name=systemd:/system.slice/cron.service\n"
         "0::/system.slice/other.service\n",
         expected("cron.service", sys)},
        {"hybrid whose systemd line is at the root: the unified line speaks",
         "1:name=systemd:/\n0::/system.slice/wharvel-test.service\n",
         expected("wharvel-test.service", sys)},
        {"the pid 1 of a v2 machine", "0::/init.scope\n", expected("init.scope", sys)},
        {"a login session is the system's", "0::/user.slice/user-1000.slice/session-2.scope\n",
         expected("session-2.scope", sys)},
        {"a slice holding a process directly (v1)", v1Controllers + "1:name=systemd:/user.slice\n",
         expected("user.slice", sys)},
        {"a user service", "0::" + userManager + "/app.slice/foo.service\n",
         expected("foo.service", user)},
        {"the user manager's own process", "0::" + userManager + "/init.scope\n",
         expected("init.scope", user)},
        {"the user manager seen from the system", "1:name=systemd:" + userManager + "\n",
         expected("user@1000.service", sys)},
        {"a desktop application's scope is a unit, not a sandbox",
         "0::" + userManager + "/app.slice/app-gnome-org.gnome.Terminal-2217.scope\n",
         expected("app-gnome-org.gnome.Terminal-2217.scope", user)},
        // Containers.
        {"Docker, cgroupfs driver on v1: every line",
         "12:pids:/docker/" + dockerId + "\n11:memory:/docker/" + dockerId +
             "\n1:name=systemd:/docker/" + dockerId + "\n0::/docker/" + dockerId + "\n",
         expected(std::nullopt, std::nullopt, ref(docker, dockerId))},
        {"Docker, cgroupfs driver without a systemd line",
         "11:memory:/docker/" + dockerId + "\n4:cpu,cpuacct:/docker/" + dockerId + "\n",
         expected(std::nullopt, std::nullopt, ref(docker, dockerId))},
        {"Docker, systemd driver", "0::/system.slice/docker-" + dockerId + ".scope\n",
         expected("docker-" + dockerId + ".scope", sys, ref(docker, dockerId))},
        {"a unit of the container's own systemd is not the host's",
         "0::/system.slice/docker-" + dockerId + ".scope/system.slice/nginx.service\n",
         expected("docker-" + dockerId + ".scope", sys, ref(docker, dockerId))},
        {"Docker in Docker: the host's engine runs the outer one",
         "0::/docker/" + dockerId + "/docker/" + kubeId + "\n",
         expected(std::nullopt, std::nullopt, ref(docker, dockerId))},
        {"Podman, rootful", "0::/machine.slice/libpod-" + podmanId + ".scope/container\n",
         expected("libpod-" + podmanId + ".scope", sys, ref(podman, podmanId))},
        {"Podman, rootless", "0::" + userManager + "/user.slice/libpod-" + podmanId + ".scope\n",
         expected("libpod-" + podmanId + ".scope", user, ref(podman, podmanId))},
        {"Podman's monitor of a container",
         "0::/machine.slice/libpod-conmon-" + podmanId + ".scope\n",
         expected("libpod-conmon-" + podmanId + ".scope", sys, ref(podman, podmanId))},
        {"Podman, cgroupfs manager", "0::/libpod_parent/libpod-" + podmanId + "\n",
         expected(std::nullopt, std::nullopt, ref(podman, podmanId))},
        {"Kubernetes through containerd",
         "0::/kubepods.slice/kubepods-burstable.slice/"
         "kubepods-burstable-pod5c2f1e0a_3b4d_4e6f_8a9b_0c1d2e3f4a5b.slice/cri-containerd-" +
             kubeId + ".scope\n",
         expected("cri-containerd-" + kubeId + ".scope", sys, ref(containerd, kubeId))},
        {"Kubernetes through CRI-O",
         "0::/kubepods.slice/kubepods-besteffort.slice/"
         "kubepods-besteffort-pod5c2f1e0a_3b4d_4e6f_8a9b_0c1d2e3f4a5b.slice/crio-" +
             kubeId + ".scope\n",
         expected("crio-" + kubeId + ".scope", sys, ref(containerd, kubeId))},
        {"Kubernetes, cgroupfs driver",
         "11:memory:/kubepods/burstable/pod5c2f1e0a-3b4d-4e6f-8a9b-0c1d2e3f4a5b/" + kubeId +
             "\n1:name=systemd:/kubepods/burstable/pod5c2f1e0a-3b4d-4e6f-8a9b-0c1d2e3f4a5b/" +
             kubeId + "\n",
         expected(std::nullopt, std::nullopt, ref(containerd, kubeId))},
        {"LXC before 4.0", "1:name=systemd:/lxc/web\n",
         expected(std::nullopt, std::nullopt, ContainerRef{ContainerEngine::lxc, "web", "web"})},
        {"LXC 4 and LXD, with the container's own units",
         "0::/lxc.payload.build-server-01/system.slice/nginx.service\n",
         expected(std::nullopt, std::nullopt,
                  ContainerRef{ContainerEngine::lxc, "build-server-01", "build-server-01"})},
        // Sandboxed applications.
        {"Flatpak", "0::" + userManager + "/app.slice/app-flatpak-org.mozilla.firefox-2301.scope\n",
         expected("app-flatpak-org.mozilla.firefox-2301.scope", user, std::nullopt,
                  "org.mozilla.firefox")},
        {"Flatpak id with a dash in its last part, hybrid",
         "12:pids:" + userManager +
             "/app.slice/app-flatpak-org.example.Some-App-98765.scope\n"
             "1:name=systemd:" +
             userManager + "/app.slice/app-flatpak-org.example.Some-App-98765.scope\n",
         expected("app-flatpak-org.example.Some-App-98765.scope", user, std::nullopt,
                  "org.example.Some-App")},
        {"Snap",
         "0::" + userManager +
             "/app.slice/snap.code.url-handler-6f2a1b3c-0d4e-4a5b-8c6d-7e8f9a0b1c2d.scope\n",
         expected("snap.code.url-handler-6f2a1b3c-0d4e-4a5b-8c6d-7e8f9a0b1c2d.scope", user,
                  std::nullopt, "code")},
        {"a Snap's service is a unit, not an application",
         "0::/system.slice/snap.lxd.daemon.service\n", expected("snap.lxd.daemon.service", sys)},
        // Nothing to tell, or nothing that makes sense.
        {"an empty file", "", expected(std::nullopt, std::nullopt)},
        {"every hierarchy at the root", v1Controllers + "1:name=systemd:/\n0::/\n",
         expected(std::nullopt, std::nullopt)},
        {"a non-systemd tree", "4:memory:/process_api/c6a1025c52d7f9f44e42af3ef784b8cd\n0::/\n",
         expected(std::nullopt, std::nullopt)},
        {"garbage lines",
         "garbage\n0:\nx::/system.slice/a.service\n0::system.slice/b.service\n0::/.service\n",
         expected(std::nullopt, std::nullopt)},
        {"ids that are not container ids",
         "0::/docker/" + dockerId.substr(1) + "\n0::/docker/" + std::string(64, 'G') + "\n",
         expected(std::nullopt, std::nullopt)},
        {"a Flatpak scope without its number, a Snap scope without its uuid",
         "0::" + userManager +
             "/app.slice/app-flatpak-org.example.App.scope/snap.firefox.firefox.scope\n",
         expected("snap.firefox.firefox.scope", user)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cgroups::parse(c.text), c.identity) << c.what;
}

} // namespace
} // namespace wharvel
