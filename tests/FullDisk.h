#pragma once

// A stand-in for a full disk while an object of it lives: no ordinary file of this process may
// grow past the given size, and a write that would is refused (EFBIG, its signal ignored), as a
// full disk refuses it with ENOSPC. Output to a pipe or a terminal is not limited. It holds for
// every file and thread of the process: keep its life to the one action under test.

#include <sys/resource.h>

#include <csignal>

class FullDisk
{
public:
    explicit FullDisk(rlim_t room)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        const rlimit limit{room, m_old.rlim_max};
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDisk()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // Whether the limit holds (a hard limit below the room leaves it unset).
    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
    void (*m_signal)(int) = SIG_DFL;
};
