/*
 * Rebuilds a combo box from a list of texts and puts the selection back as far as the new texts
 * allow.
 */
#include "ComboFill.h"

#include "QtText.h"

#include <QComboBox>

std::string FillComboKeeping(QComboBox& combo, const std::vector<std::string>& texts, const std::string& wanted)
{
    combo.clear();
    // Texts differing only in case both stay; the search for the wanted one below then takes the
    // first of them.
    for (const std::string& text : texts)
        if (combo.findText(ToQ(text), Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) combo.addItem(ToQ(text));
    int index = combo.findText(ToQ(wanted), Qt::MatchFixedString);
    // With no texts the index stays -1 and nothing is selected.
    if (index < 0 && combo.count() > 0) index = 0;
    combo.setCurrentIndex(index);
    return FromQ(combo.currentText());
}
