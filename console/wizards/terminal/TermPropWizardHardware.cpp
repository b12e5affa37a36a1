/*
 * Offers makes and models from the TerminalCapabilities table, in which a MANUFACTURER row ties a
 * model to its make in V1. Each step feeds the next: SelectManufacturer sets the make, FillModels
 * lists that make's models, SelectModel picks the configured one, and ShowModelDetails describes
 * it. The terminal id is the MAC value, which the Edit and Clear handlers write to the
 * configuration at once. StoreSettings writes just the model. A MAC reported by the terminal locks
 * make and model, and a running terminal locks the id buttons.
 */
#include "TermPropWizardHardware.h"

#include "ComSqlQuery.h"
#include "ComboSearch.h"
#include "DataTable.h"
#include "DlgTemplateBuilder.h"
#include "NodeConfiguration.h"
#include "QtText.h"
#include "Server.h"
#include "TermPropWizardEditTerminalId.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Starts a select of one column; the caller adds the conditions. Distinct is for filling a combo
// box, where many rows can hold the same text.
void SelectCapabilities(CComSqlQuery& query, const char* column, bool distinct)
{
    query.SetTable("TerminalCapabilities", CConstructSql::StatementSelect);
    query.SetDistinct(distinct);
    query.AddColumn(column);
}

}  // namespace

CTermPropWizardHardware::CTermPropWizardHardware(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_HARDWARE, headerTitle, headerSubTitle)
{
}

void CTermPropWizardHardware::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Hardware", 0, QRect(7, 0, 303, 90), -1);
    builder.AddStatic("Make / OEM", 0, QRect(14, 14, 60, 8), -1);
    builder.AddComboBox(0, QRect(80, 12, 150, 80), IDC_MAKE);
    builder.AddStatic("Model", 0, QRect(14, 31, 60, 8), -1);
    builder.AddComboBox(0, QRect(80, 29, 150, 80), IDC_MODEL);
    builder.AddStatic("OEM Model", 0, QRect(14, 48, 60, 8), -1);
    builder.AddStatic("--", 0, QRect(80, 48, 220, 8), IDC_OEM_MODEL);
    builder.AddStatic("Video Chipset", 0, QRect(14, 61, 60, 8), -1);
    builder.AddStatic("--", 0, QRect(80, 61, 220, 8), IDC_VIDEO_CHIPSET);
    builder.AddStatic("Touch Type", 0, QRect(14, 74, 60, 8), IDC_TOUCH_LABEL);
    builder.AddStatic("--", 0, QRect(80, 74, 220, 8), IDC_TOUCH_TYPE);
    builder.AddGroupBox("Terminal Identity", 0, QRect(7, 95, 303, 34), -1);
    builder.AddStatic("Terminal ID", 0, QRect(14, 111, 60, 8), -1);
    builder.AddStatic("-", 0, QRect(80, 111, 100, 8), IDC_TERMINAL_ID);
    builder.AddButton("Clear", 0, QRect(186, 108, 55, 14), IDC_CLEAR_ID);
    builder.AddButton("Edit", 0, QRect(248, 108, 55, 14), IDC_EDIT_ID);
}

void CTermPropWizardHardware::OnInitDialog()
{
    CComSqlQuery query;
    SelectCapabilities(query, "V1", true);
    // Rows of the INTERNAL model are left out, so a make that has no other model is not offered.
    query.AddWhereString("Model", "INTERNAL", "!=", "and", true);
    query.AddWhereString("Attribute", "MANUFACTURER", "=", "and", true);
    CDataTable makes;
    Query(query, makes);
    auto* make = Item<QComboBox>(IDC_MAKE);
    for (int64_t row = 0; row < makes.GetRowCount(); ++row) make->addItem(ToQ(makes.GetString(row, "V1")));
    // Qt selects the first item added to an empty combo box. Going back to -1 lets
    // SelectManufacturer tell whether its lookup found a make.
    make->setCurrentIndex(-1);
    SelectManufacturer();
    FillModels();
    SelectModel();

    // activated comes from the user alone, so the setCurrentIndex calls in the fill and select
    // methods do not run these handlers.
    Handle(make, &QComboBox::activated, [this] { OnMakeChange(); });
    Handle(Item<QComboBox>(IDC_MODEL), &QComboBox::activated, [this] { OnModelChange(); });
    Handle(Item<QPushButton>(IDC_CLEAR_ID), &QPushButton::clicked, [this] { OnClearTerminalId(); });
    Handle(Item<QPushButton>(IDC_EDIT_ID), &QPushButton::clicked, [this] { OnEditTerminalId(); });
}

void CTermPropWizardHardware::OnSetActive()
{
    SelectManufacturer();
    FillModels();
    SelectModel();
    ShowModelDetails();
    ShowTerminalId();
    // Must follow ShowTerminalId: both set the Clear button, and this one also takes DefaultNode
    // into account.
    UpdateHardwareControls();
    UpdateWizardFinishButton(*this, m_pConfig);
}

// Looks up the make of the configured model and selects it. If the model has no MANUFACTURER row
// and no make is selected yet, the first one is taken, so FillModels has a make to work with.
void CTermPropWizardHardware::SelectManufacturer()
{
    auto* make = Item<QComboBox>(IDC_MAKE);
    if (!m_pConfig || make->count() == 0) return;
    CComSqlQuery query;
    SelectCapabilities(query, "V1", false);
    query.AddWhereString("Model", m_pConfig->GetModel(), "=", "and", true);
    query.AddWhereString("Attribute", "MANUFACTURER", "=", "and", true);
    CDataTable rows;
    if (Query(query, rows) && rows.GetRowCount() > 0) SelectString(*make, -1, rows.GetString(0, "V1"));
    if (make->currentIndex() < 0) make->setCurrentIndex(0);
}

void CTermPropWizardHardware::FillModels()
{
    auto* model = Item<QComboBox>(IDC_MODEL);
    model->clear();
    // Without a make there is no model to offer.
    auto* make = Item<QComboBox>(IDC_MAKE);
    if (make->currentIndex() < 0) return;
    CComSqlQuery query;
    SelectCapabilities(query, "Model", true);
    query.AddWhereString("Attribute", "MANUFACTURER", "=", "and", true);
    query.AddWhereString("V1", FromQ(make->currentText()), "=", "and", true);
    CDataTable models;
    Query(query, models);
    for (int64_t row = 0; row < models.GetRowCount(); ++row) model->addItem(ToQ(models.GetString(row, "Model")));
    // Nothing is chosen until the object's model is found.
    model->setCurrentIndex(-1);
}

void CTermPropWizardHardware::SelectModel()
{
    auto* model = Item<QComboBox>(IDC_MODEL);
    if (!m_pConfig || model->count() == 0) return;
    // FillModels left the index at -1, so an index still below 0 after the search means that this
    // make does not have the model.
    SelectString(*model, -1, m_pConfig->GetModel());
    if (model->currentIndex() >= 0) return;
    model->setCurrentIndex(0);
    // The first model replaces the unknown one in the configuration too, so the next lookup starts
    // from a model the list holds. The message tells the user that the model was changed for them.
    m_pConfig->SetModel(FromQ(model->currentText()));
    UserPrompts().MessageBox("This Terminal has an Invalid Model Number.  Please check all terminal properties",
                             "Corviskline", MB_OK);
}

void CTermPropWizardHardware::ShowModelDetails()
{
    auto* oem = Item<QLabel>(IDC_OEM_MODEL);
    auto* video = Item<QLabel>(IDC_VIDEO_CHIPSET);
    auto* touchLabel = Item<QLabel>(IDC_TOUCH_LABEL);
    auto* touch = Item<QLabel>(IDC_TOUCH_TYPE);
    auto* model = Item<QComboBox>(IDC_MODEL);
    if (model->currentIndex() < 0) {
        oem->setText("--");
        video->setText("--");
        touchLabel->hide();
        touch->hide();
        return;
    }
    CComSqlQuery query;
    query.SetTable("TerminalCapabilities", CConstructSql::StatementSelect);
    query.AddColumn("Attribute");
    query.AddColumn("V1");
    query.AddWhereString("Model", FromQ(model->currentText()), "=", "and", true);
    // In SQL, and binds tighter than or. The parentheses keep the Model condition over all three
    // attributes; without them, the VIDEO_TYPE row of another model could match.
    query.OpenParenthesis();
    query.AddWhereString("Attribute", "MANU_MODEL", "=", "or", true);
    query.AddWhereString("Attribute", "VIDEO_TYPE", "=", "or", true);
    query.AddWhereString("Attribute", "TOUCH_TYPE", "=", "or", true);
    query.CloseParenthesis();
    CDataTable rows;
    Query(query, rows);
    // An attribute without a row gives empty text, which clears its label.
    const auto value = [&rows](const char* attribute) {
        const int64_t row = rows.FindRowString("Attribute", attribute);
        return row < 0 ? std::string() : rows.GetString(row, "V1");
    };
    oem->setText(ToQ(value("MANU_MODEL")));
    video->setText(ToQ(value("VIDEO_TYPE")));
    // Both tests are needed: a model without a TOUCH_TYPE row gives an empty string, which is not
    // "N/A" and would otherwise count as touch.
    const bool hasTouch = rows.FindRowString("Attribute", "TOUCH_TYPE") >= 0 && value("TOUCH_TYPE") != "N/A";
    touch->setText(ToQ(value("TOUCH_TYPE")));
    touchLabel->setVisible(hasTouch);
    touch->setVisible(hasTouch);
}

// A failed query, or a terminal with no connection row, counts as not running. The row count is
// checked before the state is read.
bool CTermPropWizardHardware::IsRunning() const
{
    if (!m_pConfig) return false;
    CComSqlQuery query;
    query.SetTable("MonitorConnections", CConstructSql::StatementSelect);
    query.AddColumn("State");
    query.AddWhereInt64("TerminalId", m_pConfig->GetId(), "=", "and");
    CDataTable rows;
    return Query(query, rows) && rows.GetRowCount() > 0 && rows.GetString(0, "State") == "UP";
}

void CTermPropWizardHardware::ShowTerminalId()
{
    if (!m_pConfig) return;
    const std::string mac = m_pConfig->GetValue("MAC");
    Item<QLabel>(IDC_TERMINAL_ID)->setText(mac.empty() ? "None" : ToQ(mac));
    Item<QPushButton>(IDC_CLEAR_ID)->setEnabled(!IsRunning());
}

void CTermPropWizardHardware::UpdateHardwareControls()
{
    if (!m_pConfig) return;
    const std::string mac = m_pConfig->GetValue("MAC");
    // An empty MAC, or one containing UNKNOWNMAC, leaves make and model open to choice. With
    // something like 001122334455 the terminal has named itself, and both are locked.
    const bool reportedByTerminal = !mac.empty() && mac.find("UNKNOWNMAC") == std::string::npos;
    const bool choosable = !reportedByTerminal && m_pConfig->GetModel() != "PersonalComputer";
    auto* make = Item<QComboBox>(IDC_MAKE);
    auto* model = Item<QComboBox>(IDC_MODEL);
    make->setEnabled(choosable && make->count() > 0);
    model->setEnabled(choosable && model->count() > 0);
    const bool editable = !m_pConfig->DefaultNode && !IsRunning();
    Item<QPushButton>(IDC_CLEAR_ID)->setEnabled(editable);
    Item<QPushButton>(IDC_EDIT_ID)->setEnabled(editable);
}

void CTermPropWizardHardware::OnMakeChange()
{
    FillModels();
    auto* model = Item<QComboBox>(IDC_MODEL);
    // FillModels leaves nothing selected, so the new make's first model is taken. That emits no
    // activated signal, hence the direct call to OnModelChange.
    if (model->count() > 0) model->setCurrentIndex(0);
    OnModelChange();
}

void CTermPropWizardHardware::OnModelChange()
{
    if (!m_pConfig) return;
    auto* model = Item<QComboBox>(IDC_MODEL);
    // Goes into the configuration at once and not just in StoreSettings, because
    // SelectManufacturer and UpdateHardwareControls ask the configuration for the model.
    if (model->currentIndex() >= 0) m_pConfig->SetModel(FromQ(model->currentText()));
    if (!m_pConfig->IsConnected()) {
        if (CWizardSheet* sheet = GetParentSheet()) sheet->EndDialog(0);
        return;
    }
    ShowModelDetails();
}

void CTermPropWizardHardware::OnEditTerminalId()
{
    if (!m_pConfig) return;
    CTermPropWizardEditTerminalId dialog(GetWindow());
    dialog.m_strId = m_pConfig->GetValue("MAC");
    // Cancel leaves the MAC as it was. On OK the text is stored unchecked, an empty one included.
    if (dialog.DoModal() != IDOK) return;
    m_pConfig->SetValue("MAC", dialog.m_strId, false);
    Item<QLabel>(IDC_TERMINAL_ID)->setText(ToQ(dialog.m_strId));
}

void CTermPropWizardHardware::OnClearTerminalId()
{
    if (!m_pConfig) return;
    // A wizard ended while the question is open (its MAC taken elsewhere, its lock released) deletes nothing.
    if (AskInWizard(GetWindow(), "Are you sure?", "Clear Terminal Id", MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
        m_pConfig->SetValue("MAC", "", false);
        Item<QLabel>(IDC_TERMINAL_ID)->clear();
        // The terminal's TerminalData rows go with its id. The delete reaches the server right
        // away, without waiting for StoreSettings, and the condition limits it to this terminal.
        CComSqlQuery query;
        query.SetTable("TerminalData", CConstructSql::StatementDelete);
        query.AddWhereInt64("TerminalId", m_pConfig->GetId(), "=", "and");
        if (CServer* server = Server()) server->ExecuteQuery(query);
    }
    // With the MAC gone, make and model can be chosen again, unless the model is PersonalComputer.
    UpdateHardwareControls();
}

bool CTermPropWizardHardware::StoreSettings()
{
    auto* model = Item<QComboBox>(IDC_MODEL);
    // With no model to choose, the stored one stays.
    if (m_pConfig && Kind() == KIND_TERMINAL && model->currentIndex() >= 0)
        m_pConfig->SetValue("MODEL", FromQ(model->currentText()), false);
    return true;
}
