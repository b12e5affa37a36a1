#pragma once
// The header titles and subtitles of the user wizard's pages by string number.
#include <string>

// The empty text for a number the table lacks.
std::string UserPropWizardHeaderText(int number);
