#pragma once
// While it lives, the process can open no further descriptor: the soft limit is lowered and
// every descriptor below it is taken.
#include "platform/UniqueFd.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

class NoDescriptorsLeft
{
public:
    NoDescriptorsLeft()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, 256);
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) m_taken.emplace_back(fd);
    }
    ~NoDescriptorsLeft()
    {
        m_taken.clear();
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
    NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

private:
    rlimit m_saved{};
    std::vector<CUniqueFd> m_taken;
};
