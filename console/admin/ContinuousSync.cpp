/*
 * Runs one synchronisation again and again from a timer. The constructor builds and shows the
 * window and starts the timer; OnTimer lets one pass in at a time, and RunPass keeps the
 * synchronizer from the first pass for the later ones. Exit stops the ticks and destroys the
 * window.
 */
#include "ContinuousSync.h"

#include "AdminIds.h"
#include "SynchronizeBrevanes.h"
#include "UserPrompts.h"
#include "WizardSheet.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kPassTimer = 1;
constexpr int kPassInterval = 2000;

}  // namespace

CContinuousSync::CContinuousSync(CServer* source, CServerInterface* servers, QWidget* parent)
    : QDialog(parent), m_source(source), m_servers(servers), m_parent(parent), m_counter(new QLabel("0", this))
{
    setObjectName(QString("IDD_%1").arg(IDD_CONTINUOUS_SYNC));
    setWindowTitle("Dialog");
    setModal(false);
    auto* caption = new QLabel("Synchronization Count", this);
    caption->setGeometry(14, 14, 150, 20);
    m_counter->setObjectName(QString::number(IDC_SYNC_COUNT));
    m_counter->setGeometry(170, 14, 60, 20);
    auto* exit = new QPushButton("Exit", this);
    exit->setObjectName(QString::number(IDOK));
    exit->setGeometry(80, 48, 90, 26);
    connect(exit, &QPushButton::clicked, this, [this] { Exit(); });
    setFixedSize(250, 88);
    show();
    SetTimer(kPassTimer, kPassInterval);
}

CContinuousSync::~CContinuousSync() = default;

void CContinuousSync::OnTimer(int id)
{
    if (id != kPassTimer || m_busy) return;
    m_busy = true;
    RunPass();
    m_busy = false;
}

void CContinuousSync::RunPass()
{
    // A failed later pass is just not counted; the timer goes on, so the next tick tries again.
    if (m_synchronizer) {
        if (m_synchronizer->Synchronize()) Count();
        return;
    }
    m_synchronizer = std::make_unique<CSynchronizeBrevanes>(m_servers, false, m_parent);
    const int result = m_synchronizer->RunWizard(m_source);
    // Any other result closes the window unless the synchronizer has finished, in which case the
    // next tick calls Synchronize.
    if (result == ID_WIZFINISH || result == IDOK)
        Count();
    else if (!m_synchronizer->Finished())
        Exit();
}

void CContinuousSync::Count() { m_counter->setText(QString::number(++m_count)); }

void CContinuousSync::Exit()
{
    KillTimer(kPassTimer);
    hide();
    // Deferred because Exit can run inside RunPass, and OnTimer still writes m_busy when that
    // returns.
    deleteLater();
}
