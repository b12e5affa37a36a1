#pragma once
// The blocks of one multicast stream at the stream's pace: when each block last went out, so that a
// block a master asks for again, sent after that master joined, counts as lost; and the wait for
// the gap before each block, whether it goes to the group or to a master that is alone (others
// may join it at any moment).
#include "TftpStreamPace.h"

#include <cstdint>
#include <vector>

class CTftpBlockPacer
{
public:
    CTftpBlockPacer(uint64_t blocks, CTftpStreamPace::Gap start);

    void BeforeSend(uint64_t block, CTftpStreamPace::Clock::time_point masterJoined);
    CTftpStreamPace::Gap CurrentGap() const { return m_pace.CurrentGap(); }

private:
    CTftpStreamPace m_pace;
    std::vector<CTftpStreamPace::Clock::time_point> m_sentAt;
};
