#pragma once
// A window that receives the console's posted messages in place of a pane: it notes each as a
// line "number:server", with ":rows<count>" for change rows and ":<table>/<operation>/<key>"
// for a change record.
#include "PostTarget.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class CMessageRecorder final : public QObject
{
public:
    // Receives for the target given (a program-wide window), or for its own target.
    explicit CMessageRecorder(CPostTarget* target = nullptr);
    ~CMessageRecorder() override;
    CMessageRecorder(const CMessageRecorder&) = delete;
    CMessageRecorder& operator=(const CMessageRecorder&) = delete;

    // Its own target, for registrations.
    const std::shared_ptr<CPostTarget>& Target() const { return m_own; }
    // Delivers what was posted so far (to any receiver) and returns every line seen, then forgets them.
    std::vector<std::string> Take();
    // The change records received, in order.
    std::vector<std::unique_ptr<TableChangeMessage>> changes;
    std::vector<std::unique_ptr<CDataTable>> rows;

protected:
    void customEvent(QEvent* event) override;

private:
    std::shared_ptr<CPostTarget> m_own;
    CPostTarget* m_target;
    std::vector<std::string> m_lines;
};
