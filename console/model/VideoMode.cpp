/*
 * Keeps a table of video modes, filled from the database and searched by full text or by parts.
 * Load creates the columns, queries the rows, lets AddMode split each mode into cells and sorts
 * once at the end. The model name in m_strModel affects the query, the splitting and the lookup,
 * so it has to be set before Load and stay unchanged while the rows are used.
 */
#include "VideoMode.h"

#include "Atoi.h"
#include "ComSqlQuery.h"
#include "DataColumn.h"
#include "Server.h"
#include "StringEx.h"
#include "VideoModeString.h"

#include <algorithm>

namespace {

const char* const kColumns[] = {"Resolution", "ColorDepth", "RefreshRate", "Mode", "Monitors"};

// The sort passes row numbers, which are used here to fetch the two mode texts.
int CompareCells(const CDataColumn& column, uint64_t a, uint64_t b)
{
    return CVideoMode::CompareModes(column.GetString(int64_t(a)), column.GetString(int64_t(b)));
}

}  // namespace

CVideoMode::CVideoMode() { AddColumns(); }

void CVideoMode::AddColumns()
{
    Clear();
    for (const char* column : kColumns) AddColumn(column, 1);
}

void CVideoMode::Load()
{
    // Comes before the server check, so the named columns exist even when there is no server or
    // the query fails.
    AddColumns();
    if (!m_server) return;
    CComSqlQuery query;
    query.SetTable("TerminalCapabilities", CConstructSql::StatementSelect);
    query.SetDistinct(true);
    query.AddColumnAs("V1", "mode");
    query.AddColumnAs("V4", "depth");
    query.AddColumnAs("V5", "monitors");
    query.AddWhereString("Attribute", "VIDEO", "=", "and", true);
    if (!m_strModel.empty() && m_strModel != "GROUP") query.AddWhereString("Model", m_strModel, "=", "and", true);
    CDataTable rows;
    if (!m_server->Query(query, rows)) return;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) {
        // Only a depth that reads as exactly 8 is dropped, and only when the option is exactly 1.
        if (m_nDrop8Bit == 1 && Atoi(rows.GetString(row, "depth")) == 8) continue;
        AddMode(rows.GetString(row, "mode"), rows.GetString(row, "monitors"));
    }
    // Sorted by numeric parts, because plain text order would put a width of 1024 before 800.
    SortByColumn("Mode", &CompareCells);
}

// Appends at the end without sorting, so a row added after Load stays last until the table is
// sorted again. Returns the new row's number.
int64_t CVideoMode::AddMode(const std::string& mode, const std::string& monitors)
{
    std::string resolution, depth, refresh;
    SplitMode(mode, resolution, depth, refresh);
    const int64_t row = AddRows(1);
    SetString(row, "Resolution", resolution);
    SetString(row, "ColorDepth", depth);
    SetString(row, "RefreshRate", refresh);
    SetString(row, "Mode", mode);
    SetString(row, "Monitors", monitors);
    return row;
}

int64_t CVideoMode::FindMode(const std::string& mode) const
{
    for (int64_t row = 0; row < GetRowCount(); ++row)
        if (EqualNoCase(GetMode(row), mode)) return row;
    return -1;
}

int64_t CVideoMode::FindModeRow(const std::string& resolution, const std::string& depth, const std::string& refresh) const
{
    for (int64_t row = 0; row < GetRowCount(); ++row) {
        if (!EqualNoCase(GetResolution(row), resolution) || !EqualNoCase(GetColorDepth(row), depth)) continue;
        // SplitMode stores no refresh rate for a personal computer, so comparing it would reject a
        // request that names one.
        if (IsPersonalComputer() || EqualNoCase(GetRefreshRate(row), refresh)) return row;
    }
    return -1;
}

void CVideoMode::SplitMode(const std::string& mode, std::string& resolution, std::string& depth, std::string& refresh) const
{
    CVideoModeString(mode).Split(resolution, depth, refresh);
    // Rows and callers' split texts thus both lack the rate for this model.
    if (IsPersonalComputer()) refresh.clear();
}

void CVideoMode::ParseSize(const std::string& mode, unsigned& width, unsigned& height)
{
    int w = 0, h = 0;
    CVideoModeString(mode).GetVideoMode(w, h);
    // Negative sizes become 0 before the cast; -1 would otherwise turn into a huge unsigned
    // number.
    width = unsigned(std::max(w, 0));
    height = unsigned(std::max(h, 0));
}

int CVideoMode::CompareModes(const std::string& first, const std::string& second)
{
    // Starting from zeros makes a part that the parser leaves unset compare as 0.
    int a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    CVideoModeString(first).GetVideoMode(a[0], a[1], &a[2], &a[3]);
    CVideoModeString(second).GetVideoMode(b[0], b[1], &b[2], &b[3]);
    // The first differing part decides: with widths 800 and 1024 the result is -1 and the height
    // is not looked at.
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}
