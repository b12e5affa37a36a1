#pragma once
// The progress window of an upload: "Uploading <file name>", the bar counting bytes in steps of
// one block. Hidden until its user shows it.
#include "ProgressDlg.h"

class UploadProgressDlg : public ProgressDlg
{
public:
    UploadProgressDlg(const std::string& path, int64_t size, int64_t block, QWidget* parent = nullptr);
};
