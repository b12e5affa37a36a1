#pragma once
// "Corviskline Server" entry (dialog 213): one management server's name and, without a name
// server, its address, found by a host look-up on Discover.
#include <string>

class CBrevaneConfiguration;
class CBrevaneData;
class QWidget;

class CBrevaneWizardEdit
{
public:
    CBrevaneWizardEdit(std::string caption, CBrevaneData* record, QWidget* parent)
        : m_caption(std::move(caption)), m_record(record), m_parent(parent)
    {
    }
    virtual ~CBrevaneWizardEdit() = default;
    // IDOK with the record's Name and IPAddress written, else IDCANCEL.
    int DoModal();

    std::string AddressLabel = "Terminal Server Address";
    std::string NameLabel = "Terminal Server Name";
    bool ShowAddress = true;

private:
    std::string m_caption;
    CBrevaneData* m_record;
    QWidget* m_parent;
};

// The dialog on the record until it holds no clash with the list (a clash shows its message and
// reopens the dialog with the typed values); then commits it. False on Cancel.
bool EditBrevaneRecord(CBrevaneConfiguration& list, CBrevaneData& record, const std::string& caption, QWidget* parent);
// The lock of a listed server; a refused lock asks whether to take it by force. False when the
// user keeps it.
bool LockBrevaneForEdit(CBrevaneConfiguration& list, int64_t id, const std::string& name);
