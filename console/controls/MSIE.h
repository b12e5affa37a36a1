#pragma once
// The browser control: a text browser over local HTML files. It runs no scripts and fetches
// nothing: pictures and other resources load only from the shown document's own folder, and a
// link is followed only to a file in that folder.
#include <QTextBrowser>

#include <string>

class CMSIE : public QTextBrowser
{
public:
    CMSIE();
    // Shows the local file (a path or a file: address) as HTML whatever its name; false, with
    // nothing changed, for anything else.
    bool Navigate(const std::string& address);
    bool HasDocument() const { return !source().isEmpty(); }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    // The local path inside the shown document's folder that the address names; empty otherwise.
    QString InsideFolder(const QUrl& address) const;
    void OnLink(const QUrl& link);

    QString m_folder;
};
