#pragma once
// The run of the wizard's small option dialogs: made from the builder, filled, and stored only
// when OK closes it.
#include <functional>

class CDlgTemplateBuilder;
class QDialog;

int RunOptionsDialog(CDlgTemplateBuilder& builder, const std::function<void(QDialog&)>& init,
                     const std::function<void(QDialog&)>& store);
