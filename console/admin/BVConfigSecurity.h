#pragma once
// The rights of the user groups on the server (dialog 404): one group at a time, its rights moved
// between "Available" and "Allowed"; the protected administrators' group is shown only.
#include "BVConfigPage.h"
#include "DataTable.h"

#include <QPoint>

#include <cstdint>
#include <vector>

class VyxIndexedListControl;

class CBVConfigSecurity final : public CBVConfigPage
{
public:
    CBVConfigSecurity();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void OnSelectGroup();
    void OnAllow();
    void OnDisallow();
    void OnAddGroup();
    void OnDeleteGroup();
    void OnHover(VyxIndexedListControl& list, QPoint position);

    // Name, Description, MaskValue: the server's roles from version 10, else the nine built in.
    CDataTable m_rights;
    // The group row whose rights the lists show; -1 for none.
    int64_t m_current = -1;
    // False while the server's roles could not be read: the page then shows rights but writes none
    // back, as every mask it computed would lose the group's rights.
    bool m_rightsLoaded = false;

private:
    bool Leave() override;
    void LoadRights();
    void FillGroups();
    void ShowRights();
    void StoreRights();
    // The rights' masks (rows of m_rights) joined.
    int64_t MaskOf(const std::vector<int64_t>& rights) const;
    int64_t SelectedGroup() const;
    bool IsProtected(int64_t row) const;
    VyxIndexedListControl& List(int id) const;
};

// The administrators' group, whose rights no console changes.
inline constexpr const char* kProtectedGroup = "Corviskline Administrators";
