/*
 * Sets up the general progress window for an upload, showing the file name without its folders.
 */
#include "UploadProgressDlg.h"

#include "FileHelpers.h"

UploadProgressDlg::UploadProgressDlg(const std::string& path, int64_t size, int64_t block, QWidget* parent)
    : ProgressDlg("Upload file", size, block, parent)
{
    SetText("Uploading " + GetFileNameFromPath(path));
}
