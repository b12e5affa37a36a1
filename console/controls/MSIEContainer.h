#pragma once
// The browser control as a child (id 1000) of its owner.
#include "MSIE.h"

class CMSIEContainer : public CMSIE
{
public:
    // Visible, and disabled when the owner is.
    void CreateControl(const QRect& rect, QWidget* owner);

private:
    QWidget* m_owner = nullptr;
};
