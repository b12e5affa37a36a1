/*
 * Gives the terminal wizard's pages their shared navigation, saving and lookup steps. Next, Back
 * and Finish first run the page's StoreSettings, so edits reach the shared configuration object
 * before the sheet moves on, and Finish then goes on to SaveConfiguration. Pages may override Next
 * and Back to choose another target. Without a configuration object the lookups give neutral
 * answers: kind 0, version 0, one monitor, no rows.
 */
#include "TermPropWizardPage.h"

#include "Atoi.h"
#include "ComSqlQuery.h"
#include "StatusLine.h"
#include "DataTable.h"
#include "NodeConfiguration.h"
#include "ScreenLayoutGeometry.h"
#include "Server.h"
#include "UserPrompts.h"
#include "WizardSheet.h"

#include <algorithm>

const char* YesNo(bool on) { return on ? "YES" : "NO"; }

void SetKeepingFlag(CNodeConfiguration& config, const std::string& attribute, const std::string& value)
{
    config.SetValue(attribute, value, config.GetUseGroupValue(attribute));
}

std::string NumberedAttribute(const char* prefix, int number, const char* suffix) { return prefix + std::to_string(number) + suffix; }

bool StoredScreenRect(const CNodeConfiguration& config, int screen, CRectEx& rect)
{
    const auto value = [&](const char* suffix) { return Atoi64(config.GetValue(NumberedAttribute("Screen", screen, suffix))); };
    return StoredRect(value("_XPosition"), value("_YPosition"), value("_Width"), value("_Height"), rect);
}

// By the MFC convention 0 moves on and -1 stays on this page, so a failed store holds the user
// here.
int CTermPropWizardPage::OnWizardNext() { return StoreSettings() ? 0 : -1; }

int CTermPropWizardPage::OnWizardBack() { return StoreSettings() ? 0 : -1; }

bool CTermPropWizardPage::OnWizardFinish() { return StoreSettings() && SaveConfiguration(); }

void CTermPropWizardPage::OnCancel()
{
    if (m_pConfig) m_pConfig->Finish(GetWindow());
}

bool CTermPropWizardPage::SaveConfiguration()
{
    // A wizard ended while one of its boxes was open (its owner took the object away) saves nothing.
    if (const CWizardSheet* sheet = GetParentSheet(); sheet && sheet->IsEnded()) return false;
    return !m_pConfig || m_pConfig->SaveWithUI(GetWindow());
}

bool CTermPropWizardPage::StoreKeepingConnection(const std::function<void()>& store)
{
    // The state is sampled before the store, so a page that was already offline still gets true; a
    // loss during the step is what counts.
    const bool wasConnected = m_pConfig && m_pConfig->IsConnected();
    store();
    if (!wasConnected || m_pConfig->IsConnected()) return true;
    ShowStatusText("");
    // The sheet ends before the message opens, and the false result stops a Next, Back or Finish
    // that passes it on.
    if (CWizardSheet* sheet = GetParentSheet()) sheet->EndDialog(0);
    UserPrompts().MessageBox("Connection to Server Lost", "Corviskline", MB_OK);
    return false;
}

int CTermPropWizardPage::Kind() const { return m_pConfig ? m_pConfig->Kind : 0; }

bool CTermPropWizardPage::IsGroup() const { return m_pConfig && m_pConfig->IsGroupKind(); }

CServer* CTermPropWizardPage::Server() const { return m_pConfig ? m_pConfig->GetServer() : nullptr; }

int CTermPropWizardPage::ServerVersion() const { return Server() ? Server()->Version : 0; }

bool CTermPropWizardPage::Query(CComSqlQuery& query, CDataTable& result) const
{
    // Clearing first keeps rows of an earlier query out of a reused table when there is no server.
    result.RemoveAllRows();
    return Server() && Server()->Query(query, result);
}

int CTermPropWizardPage::ModelMaxMonitors() const
{
    if (!m_pConfig) return 1;
    CComSqlQuery query;
    query.SetTable("TerminalCapabilities", CConstructSql::StatementSelect);
    query.AddColumn("V1");
    query.AddWhereString("Model", m_pConfig->GetModel(), "=", "and", true);
    query.AddWhereString("Attribute", "MAX_MONITORS", "=", "and", true);
    CDataTable rows;
    if (!Query(query, rows) || rows.GetRowCount() == 0) return 1;
    // The server page asks whether any row allows several; the largest answers both.
    int most = Atoi(rows.GetString(0, "V1"));
    for (int64_t row = 1; row < rows.GetRowCount(); ++row) most = std::max(most, Atoi(rows.GetString(row, "V1")));
    return most;
}
