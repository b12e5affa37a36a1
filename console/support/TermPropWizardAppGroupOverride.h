#pragma once
// "Override Settings for Display Client" (dialog 650): the log-in, command-line options and the
// largest video mode one display client gets on the edited object, kept as override rows of the
// configuration. Callers may reuse one object for several display clients in turn.
#include "VideoMode.h"

#include <cstdint>
#include <string>

class CNodeConfiguration;
class QDialog;
class QWidget;

class CTermPropWizardAppGroupOverride
{
public:
    explicit CTermPropWizardAppGroupOverride(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTermPropWizardAppGroupOverride() = default;
    int DoModal();

    // Not empty: replaces the template's caption.
    std::string m_strCaption;
    CNodeConfiguration* m_pConfig = nullptr;
    std::string m_strOverrideObjectType;
    int64_t m_nOverrideObjectId = -1;
    // The largest mode offered; all 0: the configuration's VideoMode. A 0 sets no limit.
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nColorDepth = 0;
    bool m_bShowVideo = true;

    CVideoMode m_videoModes;
    std::string m_strStoredPassword;

private:
    void OnInitDialog(QDialog& dialog);
    void FillVideo(QDialog& dialog, int width, int height, int depth);
    // False keeps the dialog open.
    bool OnOK(QDialog& dialog);

    QWidget* m_parent;
};
