// The TFTP step of the manager's housekeeping: settings changed in BrevaneConfig are read again,
// and a listener that has ended (a change of mode, a failure) is started again.
#include "BVDBMgr.h"

void CBVDBMgr::TftpHousekeeping()
{
    if (TftpSettingsChangedFlag.exchange(false)) m_parts.tftp->ReadTftpSettings(m_configThread);
    if (m_parts.tftp->ListenerRestartDue()) m_parts.tftp->StartTftpThread(m_configThread, false);
}
