/*
 * Splits a stored video mode into resolution, colour depth and refresh rate, and joins the three
 * choices back into a mode. OnSetActive takes the mode and the model from the configuration,
 * ShowVideoMode finds its row or a substitute, and FillCombos narrows each list by the choice
 * before it. StoreSettings looks up the row for the three texts and writes that row's mode. The
 * model "PersonalComputer" works without a refresh rate throughout.
 */
#include "TermPropWizardVideo.h"

#include "ComboFill.h"
#include "DataTable.h"
#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "QtColors.h"
#include "Server.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"
#include "StringEx.h"
#include "VideoModeString.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <vector>

CTermPropWizardVideo::CTermPropWizardVideo(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_VIDEO, headerTitle, headerSubTitle)
{
}

void CTermPropWizardVideo::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Select Video Resolution", 0, QRect(7, 0, 303, 110), IDC_VIDEO_BOX);
    builder.AddStatic("These are the resolutions supported by the Thin Client model you selected.", 0,
                      QRect(17, 14, 283, 8), IDC_VIDEO_HINT);
    builder.AddStatic("Resolution", 0, QRect(17, 34, 90, 8), -1);
    builder.AddStatic("Color Depth", 0, QRect(113, 34, 90, 8), -1);
    builder.AddStatic("Refresh Rate", 0, QRect(209, 34, 90, 8), IDC_REFRESH_LABEL);
    builder.AddComboBox(0, QRect(17, 45, 90, 80), IDC_RESOLUTION);
    builder.AddComboBox(0, QRect(113, 45, 90, 80), IDC_COLOR_DEPTH);
    builder.AddComboBox(0, QRect(209, 45, 90, 80), IDC_REFRESH_RATE);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(17, 90, 80, 10), IDC_VIDEO_GROUP);
}

void CTermPropWizardVideo::OnInitDialog()
{
    if (m_pConfig) {
        // The server is handed over once, here; the model is taken again at each activation, since
        // it can have changed while another page was open.
        m_videoModes.SetServer(m_pConfig->GetServer());
        m_videoModes.m_strModel = m_pConfig->GetModel();
    }
    // Qt emits activated only for a choice made by the user, so the refilling in FillCombos does
    // not call OnSelChange again.
    for (int id : {IDC_RESOLUTION, IDC_COLOR_DEPTH, IDC_REFRESH_RATE})
        Handle(Item<QComboBox>(id), &QComboBox::activated, [this] { OnSelChange(); });
}

void CTermPropWizardVideo::OnSetActive()
{
    if (!m_pConfig) return;
    // Has to come before the visibility lines, because IsPersonalComputer compares this very
    // member.
    m_videoModes.m_strModel = m_pConfig->GetModel();
    Item<QComboBox>(IDC_REFRESH_RATE)->setVisible(!IsPersonalComputer());
    Item<QLabel>(IDC_REFRESH_LABEL)->setVisible(!IsPersonalComputer());
    LoadGroupSetting(*Item<QCheckBox>(IDC_VIDEO_GROUP), *m_pConfig, "VideoMode");
    m_strVideoMode = m_pConfig->GetValue("VideoMode");
    ShowVideoMode();
}

std::string CTermPropWizardVideo::ClosestVideoMode() const
{
    CServer* server = Server();
    // A missing server, a failed call and an answer without rows all give an empty text, which the
    // callers take as "keep what there is".
    if (!server) return "";
    CDataTable request;
    request.AddColumn("Mode", 1);
    request.AddColumn("Model", 1);
    const int64_t row = request.AddRows(1);
    request.SetString(row, "Mode", m_strVideoMode);
    // m_pConfig is used unchecked: the way here leads from OnSetActive through ShowVideoMode, and
    // OnSetActive has already returned if it is null.
    request.SetString(row, "Model", m_pConfig->GetModel());
    CDataTable answer;
    if (!server->Execute("ChooseClosestVideoMode", &request, &answer) || answer.GetRowCount() == 0) return "";
    return answer.GetString(0, "Mode");
}

void CTermPropWizardVideo::ShowVideoMode()
{
    CNodeConfiguration& config = *m_pConfig;
    // The modes must be loaded before FindMode, which gives a row among them or a negative number.
    m_videoModes.Load();
    ShowGroupSetting(*Item<QCheckBox>(IDC_VIDEO_GROUP), config, "VideoMode");
    const bool inherited = !IsOwnSetting(config, "VideoMode");
    int64_t shown = m_videoModes.FindMode(m_strVideoMode);
    if (shown < 0 && inherited) {
        UserPrompts().MessageBox("Group Video Mode is not Compatible with this Terminal Model\nGroup Video Mode can not "
                                 "be used.\nVideo mode shown will be closest available choice.",
                                 "Corviskline", MB_OK);
        // For an inherited mode the server is asked only from version 9 on. A mode it returns is
        // added to the list, so it can be shown even if the model's rows lack it; otherwise the
        // first row is shown. Only m_strVideoMode changes here, the configuration is not written.
        const std::string closest = ServerVersion() >= 9 ? ClosestVideoMode() : "";
        if (!closest.empty()) {
            m_strVideoMode = closest;
            shown = m_videoModes.AddMode(closest);
        } else {
            shown = 0;
        }
    } else if (shown < 0) {
        UserPrompts().MessageBox("Video Mode is invalid for this Terminal Model. Resetting to default", "Corviskline", MB_OK);
        const std::string closest = ClosestVideoMode();
        if (!closest.empty()) m_strVideoMode = closest;
        // The terminal's own mode is replaced only by a row that was loaded. If the closest mode
        // is not found either, -1 is raised to 0 and the first row is shown.
        shown = std::max<int64_t>(m_videoModes.FindMode(m_strVideoMode), 0);
    }
    // With no modes loaded, row 0 does not exist; the lists are then filled from empty wishes
    // instead of reading past the table.
    if (shown < m_videoModes.GetRowCount())
        FillCombos(m_videoModes.GetResolution(shown), m_videoModes.GetColorDepth(shown), m_videoModes.GetRefreshRate(shown));
    else
        FillCombos("", "", "");
    for (int id : {IDC_RESOLUTION, IDC_COLOR_DEPTH, IDC_REFRESH_RATE}) Item<QComboBox>(id)->setEnabled(!inherited);
    UpdateWizardFinishButton(*this, m_pConfig);
}

// Resolution and depth are taken by value because each is overwritten with the text its list
// settled on, and that text filters the next list. Say 1024x768 exists at 60Hz and 75Hz but
// 800x600 only at 60Hz: going from 1024x768 75Hz to 800x600 cannot keep 75Hz, so the rate becomes
// 60Hz.
void CTermPropWizardVideo::FillCombos(std::string resolution, std::string depth, const std::string& refresh)
{
    const CVideoMode& modes = m_videoModes;
    std::vector<std::string> texts;
    for (int64_t row = 0; row < modes.GetRowCount(); ++row) texts.push_back(modes.GetResolution(row));
    resolution = FillComboKeeping(*Item<QComboBox>(IDC_RESOLUTION), texts, resolution);
    texts.clear();
    CTableRowArray sameResolution;
    // Collects the row numbers of the settled resolution; both the depth list and the refresh list
    // are built from them.
    modes.FindRowsString("Resolution", resolution, sameResolution, 0);
    for (int64_t i = 0; i < sameResolution.GetCount(); ++i) texts.push_back(modes.GetColorDepth(sameResolution[i]));
    depth = FillComboKeeping(*Item<QComboBox>(IDC_COLOR_DEPTH), texts, depth);
    if (IsPersonalComputer()) return;
    texts.clear();
    for (int64_t i = 0; i < sameResolution.GetCount(); ++i) {
        const int64_t row = sameResolution[i];
        // Must use the depth returned by FillComboKeeping, not the one asked for, or the rates
        // could belong to a depth that is not shown.
        if (!EqualNoCase(modes.GetColorDepth(row), depth)) continue;
        if (const std::string rate = modes.GetRefreshRate(row); !rate.empty()) texts.push_back(rate);
    }
    FillComboKeeping(*Item<QComboBox>(IDC_REFRESH_RATE), texts, refresh);
}

void CTermPropWizardVideo::OnSelChange()
{
    // All three texts are read before any list is refilled, so the two choices the user did not
    // touch are kept where the new one allows it.
    FillCombos(FromQ(Item<QComboBox>(IDC_RESOLUTION)->currentText()), FromQ(Item<QComboBox>(IDC_COLOR_DEPTH)->currentText()),
               IsPersonalComputer() ? "" : FromQ(Item<QComboBox>(IDC_REFRESH_RATE)->currentText()));
}

bool CTermPropWizardVideo::StoreSettings()
{
    // Without a window there are no controls to read, so a page that was not opened leaves the
    // stored mode as it is.
    if (!m_pConfig || !GetWindow()) return true;
    const std::string refresh = IsPersonalComputer() ? "" : FromQ(Item<QComboBox>(IDC_REFRESH_RATE)->currentText());
    const int64_t row = m_videoModes.FindModeRow(FromQ(Item<QComboBox>(IDC_RESOLUTION)->currentText()),
                                                 FromQ(Item<QComboBox>(IDC_COLOR_DEPTH)->currentText()), refresh);
    // The three texts match no mode. The user is told, the stored mode stays unchanged, and the
    // result is still true.
    if (row < 0) {
        UserPrompts().MessageBox("This is not a valid video mode", "Invalid Video Mode", MB_OK);
        return true;
    }
    // Stores the mode text of the row found instead of one assembled from the three lists, so its
    // spelling is that of the mode table.
    m_pConfig->SetValue("VideoMode", m_videoModes.GetMode(row), Item<QCheckBox>(IDC_VIDEO_GROUP)->isChecked());
    return true;
}

int CTermPropWizardVideo::OnWizardNext()
{
    // The result can be ignored, since each path through StoreSettings returns true.
    StoreSettings();
    if (!m_pConfig) return 0;
    return m_pConfig->GetModel() == "PersonalComputer" || m_pConfig->IsGroupKind() ? IDD_REDIRECT : IDD_MODULES;
}
