#pragma once
// The CPU time of a process and of everything it forks, read from a control group made for it
// alone (cgroup v2's cpu.stat, else v1's cpuacct): the kernel counts it, so nothing samples the
// process while it runs, on its cores or any other. Needs the right to make a group (root).
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

class CCgroupCpu
{
public:
    explicit CCgroupCpu(const std::string& name)
    {
        for (const bool unified : {true, false}) {
            const std::string mount = MountOf(unified);
            const std::string own = OwnPath(unified);
            if (mount.empty() || own.empty()) continue;
            const std::filesystem::path group = std::filesystem::path(mount) / own.substr(1) /
                                                (name + "-" + std::to_string(getpid()));
            std::error_code error;
            std::filesystem::create_directory(group, error);
            if (error || !std::filesystem::exists(group / (unified ? "cpu.stat" : "cpuacct.usage"))) continue;
            m_group = group;
            m_unified = unified;
            return;
        }
        m_problem = "no control group can be made here for a server's CPU time";
    }
    // The group goes once its processes have ended.
    ~CCgroupCpu()
    {
        std::error_code error;
        if (!m_group.empty()) std::filesystem::remove(m_group, error);
    }
    CCgroupCpu(const CCgroupCpu&) = delete;
    CCgroupCpu& operator=(const CCgroupCpu&) = delete;

    const std::string& Problem() const { return m_problem; }

    // Before the process forks: what it forks later is counted with it.
    bool Add(pid_t pid)
    {
        if (m_group.empty()) return false;
        std::ofstream(m_group / "cgroup.procs") << pid << std::flush;
        std::ifstream members(m_group / "cgroup.procs");
        for (pid_t member; members >> member;)
            if (member == pid) return true;
        m_problem = "a server could not be moved into its control group";
        return false;
    }

    // The group's CPU time so far.
    std::optional<double> Seconds() const
    {
        if (m_group.empty() || !m_problem.empty()) return std::nullopt;
        if (!m_unified) {
            double nanoseconds = -1;
            std::ifstream(m_group / "cpuacct.usage") >> nanoseconds;
            return nanoseconds < 0 ? std::nullopt : std::optional<double>(nanoseconds / 1e9);
        }
        std::ifstream stat(m_group / "cpu.stat");
        std::string key;
        double value = 0;
        while (stat >> key >> value)
            if (key == "usage_usec") return value / 1e6;
        return std::nullopt;
    }

private:
    // The mount point of the unified hierarchy, or of the v1 hierarchy holding cpuacct.
    static std::string MountOf(bool unified)
    {
        std::ifstream mounts("/proc/self/mountinfo");
        for (std::string line; std::getline(mounts, line);) {
            const size_t dash = line.find(" - ");
            if (dash == std::string::npos) continue;
            std::istringstream head(line.substr(0, dash)), tail(line.substr(dash + 3));
            std::string id, parent, device, root, point, type, source, options;
            head >> id >> parent >> device >> root >> point;
            tail >> type >> source >> options;
            if (unified ? type == "cgroup2" : type == "cgroup" && ("," + options + ",").find(",cpuacct,") != std::string::npos)
                return point;
        }
        return "";
    }

    // This process's own group in that hierarchy ("0::/path" or "N:...cpuacct...:/path").
    static std::string OwnPath(bool unified)
    {
        std::ifstream groups("/proc/self/cgroup");
        for (std::string line; std::getline(groups, line);) {
            const size_t first = line.find(':'), second = line.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos) continue;
            const std::string controllers = line.substr(first + 1, second - first - 1);
            const bool match = unified ? controllers.empty()
                                       : ("," + controllers + ",").find(",cpuacct,") != std::string::npos;
            if (match) return line.substr(second + 1);
        }
        return "";
    }

    std::filesystem::path m_group;
    bool m_unified = true;
    std::string m_problem;
};
