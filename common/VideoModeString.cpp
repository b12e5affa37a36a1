/*
 * Takes a mode text apart at its first two blanks and puts one together again. The presence of
 * "Hz" anywhere in the text decides whether the second word is a refresh rate or already the start
 * of the colour depth, and both readers follow that rule. One depth table serves GetVideoMode and
 * Format, so a name written by one is known to the other.
 */
#include "VideoModeString.h"

#include "Atoi.h"
#include "StringEx.h"

namespace {

struct ColorDepth
{
    int bits;
    const char* name;
};

constexpr ColorDepth kColorDepths[] = {{8, "256 Colors"}, {15, "32K Colors"}, {16, "64K Colors"}, {24, "16M Colors"}};

// The positions of the first and second blank (npos when absent).
struct Blanks
{
    explicit Blanks(const std::string& text)
        : first(text.find(' ')), second(first == std::string::npos ? first : text.find(' ', first + 1))
    {
    }
    // Must stay declared before second, whose initializer reads it.
    size_t first;
    size_t second;
};

}  // namespace

void CVideoModeString::GetVideoMode(int& width, int& height, int* colorBits, int* refreshRate) const
{
    const Blanks blanks(m_mode);
    const std::string firstWord = m_mode.substr(0, blanks.first);
    if (const size_t x = firstWord.find('x'); x != std::string::npos)
    {
        width = Atoi(firstWord.substr(0, x));
        height = Atoi(firstWord.substr(x + 1));
    }
    else if (firstWord.find("FullScreen") != std::string::npos)
    {
        width = height = 999999;
    }

    size_t depthStart = std::string::npos;
    int refresh = 0;
    const bool hasHz = m_mode.find("Hz") != std::string::npos;
    if (hasHz)
    {
        // For "1024x768 60Hz 16M Colors" the blanks are at 8 and 13, so "60Hz" goes to Atoi and
        // the depth starts at 14.
        if (blanks.second != std::string::npos)
        {
            refresh = Atoi(m_mode.substr(blanks.first + 1, blanks.second - blanks.first - 1));
            depthStart = blanks.second + 1;
        }
    }
    else if (blanks.first != std::string::npos)
    {
        depthStart = blanks.first + 1;
    }
    if (refreshRate) *refreshRate = refresh;
    if (!colorBits) return;
    if (hasHz && blanks.second == std::string::npos)
    {
        *colorBits = 0;
        return;
    }
    if (depthStart == std::string::npos) return;
    const CStringEx depth(m_mode.substr(depthStart));
    // A depth that matches no entry leaves colorBits as the caller set it.
    for (const ColorDepth& entry : kColorDepths)
    {
        if (depth.CompareLeftNoCase(entry.name) == 0)
        {
            *colorBits = entry.bits;
            return;
        }
    }
}

void CVideoModeString::Split(std::string& resolution, std::string& depth, std::string& refresh) const
{
    const Blanks blanks(m_mode);
    resolution = blanks.first == std::string::npos ? "Unknown" : m_mode.substr(0, blanks.first);
    refresh.clear();
    const bool hasHz = m_mode.find("Hz") != std::string::npos;
    if (hasHz)
        refresh = blanks.second == std::string::npos ? "Unknown"
                                                      : m_mode.substr(blanks.first + 1, blanks.second - blanks.first - 1);
    // Without the blank that precedes a depth, the whole text is returned as the depth.
    const size_t depthBlank = hasHz ? blanks.second : blanks.first;
    depth = depthBlank == std::string::npos ? m_mode : m_mode.substr(depthBlank + 1);
}

std::string CVideoModeString::Format(int width, int height, int colorBits, int refreshRate)
{
    std::string text = std::to_string(width) + "x" + std::to_string(height);
    if (refreshRate != 0) text += " " + std::to_string(refreshRate) + "Hz";
    // A bit count outside the table adds no name: 1024, 768, 32, 60 gives "1024x768 60Hz".
    for (const ColorDepth& entry : kColorDepths)
        if (entry.bits == colorBits) text += std::string(" ") + entry.name;
    return text;
}
