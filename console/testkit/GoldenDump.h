#pragma once
// Golden text dumps: what a test built, written as text and compared with the file kept in the
// module's tests/golden/ folder. BREVANE_UPDATE_GOLDEN=1 rewrites the files instead.
#include <string>

class QWidget;

// A dialog or page: its caption, then each child named by id (in creation order) with its kind,
// text and state.
std::string DumpDialog(const QWidget& dialog);

// Compares the text with console/<module>/tests/golden/<name>.
void ExpectGolden(const std::string& module, const std::string& name, const std::string& text);
