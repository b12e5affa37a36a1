#pragma once
// The video modes a hardware model supports, from the `VIDEO` rows of `TerminalCapabilities`,
// ordered from the smallest to the largest resolution, then colour depth and refresh rate.
#include "DataTable.h"

#include <string>

class CServer;

class CVideoMode : public CDataTable
{
public:
    CVideoMode();

    void SetServer(CServer* server) { m_server = server; }
    // Rebuilds the rows; a failed query leaves the five columns without rows.
    void Load();

    // The first row whose mode equals the text without regard to case, or -1.
    int64_t FindMode(const std::string& mode) const;
    // The row of the combination (the refresh rate is ignored for "PersonalComputer"), or -1.
    int64_t FindModeRow(const std::string& resolution, const std::string& depth, const std::string& refresh) const;
    std::string GetMode(int64_t row) const { return GetString(row, "Mode"); }
    std::string GetResolution(int64_t row) const { return GetString(row, "Resolution"); }
    std::string GetColorDepth(int64_t row) const { return GetString(row, "ColorDepth"); }
    std::string GetRefreshRate(int64_t row) const { return GetString(row, "RefreshRate"); }
    // Appends a row of the mode's parts.
    int64_t AddMode(const std::string& mode, const std::string& monitors = "");

    void SplitMode(const std::string& mode, std::string& resolution, std::string& depth, std::string& refresh) const;
    static void ParseSize(const std::string& mode, unsigned& width, unsigned& height);
    // Negative when the first mode is the smaller: width, then height, depth and refresh rate.
    static int CompareModes(const std::string& first, const std::string& second);

    // Empty or "GROUP": every model.
    std::string m_strModel;
    // 1 skips the 8-bit modes.
    int m_nDrop8Bit = 0;

private:
    void AddColumns();
    bool IsPersonalComputer() const { return m_strModel == "PersonalComputer"; }

    CServer* m_server = nullptr;
};
