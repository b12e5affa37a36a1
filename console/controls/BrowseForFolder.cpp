/*
 * Asks for a folder and stores its path and last component, leaving both unchanged on cancel.
 */
#include "BrowseForFolder.h"

#include "UserPrompts.h"

#include <filesystem>

int CBrowseForFolder::DoModal()
{
    const auto chosen = UserPrompts().ChooseFolder("Choose a folder", initialFolder);
    if (!chosen) return IDCANCEL;
    chosenPath = *chosen;
    displayName = std::filesystem::path(chosenPath).filename().string();
    return IDOK;
}
