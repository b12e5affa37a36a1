#pragma once
// A terminal video mode text: "1024x768 60Hz 16M Colors" - the resolution (or a word containing
// "FullScreen"), an optional refresh rate and the colour depth name.
#include <string>

class CVideoModeString
{
public:
    CVideoModeString() = default;
    explicit CVideoModeString(const std::string& mode) : m_mode(mode) {}

    void SetString(const std::string& mode) { m_mode = mode; }
    const std::string& GetString() const { return m_mode; }

    // Outputs the text does not give are left as they were: callers set them first (0 or their
    // own default). A "FullScreen" first word gives 999999 x 999999.
    void GetVideoMode(int& width, int& height, int* colorBits = nullptr, int* refreshRate = nullptr) const;
    // Resolution ("Unknown" without a blank), depth name, refresh word ("Unknown" when "Hz" has no
    // word of its own; empty without "Hz").
    void Split(std::string& resolution, std::string& depth, std::string& refresh) const;

    static std::string Format(int width, int height, int colorBits, int refreshRate);

private:
    std::string m_mode;
};
