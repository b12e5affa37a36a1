/*
 * Assembles the wizard's pages for a camera or a camera group and connects them to one property
 * table and server. The constructor decides which pages exist, SetPropertyTable records the shared
 * pointers, and OnInitDialog passes them on. The pointers are not owned here, so both objects must
 * outlive the dialog.
 */
#include "CameraPropWizard.h"

#include "CameraPropWizardAuth.h"
#include "CameraPropWizardName.h"
#include "CameraPropWizardOptions.h"
#include "HeaderTexts.h"


namespace {

// The numbers are those the constructor gives the pages as title and subtitle; HeaderText looks
// them up here.
const HeaderText kHeaders[] = {
    {314, "Camera Name"},
    {315, "Enter the camera name and network location"},
    {316, "Camera Authentication"},
    {317, "Enter the camera username and password"},
    {322, "Camera Model Options"},
    {323, "Select the camera model specific options"},
    {324, "Camera Group Name"},
    {325, "Enter the camera group name"},
};

} // namespace

CCameraPropWizard::CCameraPropWizard(const std::string& caption, QWidget* parent, int kind)
    : CWizardSheet(caption, parent, 0)
{
    // For a group m_pAuth and m_pOptions stay null.
    if (kind == 1 || kind == 4) {
        m_pName = std::make_unique<CCameraPropWizardName>(314, 315);
        m_pAuth = std::make_unique<CCameraPropWizardAuth>(316, 317);
        m_pOptions = std::make_unique<CCameraPropWizardOptions>(322, 323);
        AddPage(*m_pName);
        AddPage(*m_pAuth);
        AddPage(*m_pOptions);
    } else {
        m_pName = std::make_unique<CCameraPropWizardName>(324, 325);
        AddPage(*m_pName);
    }
}

// Defaulted here because the header only forward declares the page classes, and unique_ptr needs
// the complete types to delete them.
CCameraPropWizard::~CCameraPropWizard() = default;

void CCameraPropWizard::SetPropertyTable(CServer* server, CCameraPropertyTable* table)
{
    Server = server;
    Table = table;
}

void CCameraPropWizard::OnInitDialog()
{
    for (CCameraPropWizardPage* page : {static_cast<CCameraPropWizardPage*>(m_pName.get()),
                                        static_cast<CCameraPropWizardPage*>(m_pAuth.get()),
                                        static_cast<CCameraPropWizardPage*>(m_pOptions.get())})
        if (page) {
            page->Table = Table;
            page->Server = Server;
        }
    // Runs last, so page code reached from the base finds Table and Server set.
    CWizardSheet::OnInitDialog();
}

std::string CCameraPropWizard::HeaderText(int number) const
{
    return FindHeaderText(kHeaders, number);
}
