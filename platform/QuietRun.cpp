/*
 * Helps an unattended run stay quiet and awake. QuietRun lowers the calling thread's disk priority
 * through raw ioprio system calls and asks logind on the system bus for a sleep-delay lock; its
 * destructor undoes both. SleepWatch turns logind's PrepareForSleep signal into Resumed when the
 * machine wakes.
 */
#include "platform/QuietRun.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's I/O priority interface has no glibc wrapper.
constexpr int IoprioWhoProcess = 1;
constexpr int IoprioClassShift = 13;
constexpr int IoprioClassBestEffort = 2;

int IoprioGet()
{
    return int(syscall(SYS_ioprio_get, IoprioWhoProcess, 0));
}

bool IoprioSet(int intValue)
{
    return syscall(SYS_ioprio_set, IoprioWhoProcess, 0, intValue) == 0;
}

const QString Login1 = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

QuietRun::QuietRun()
{
    // Who 0 with IOPRIO_WHO_PROCESS is the calling thread.
    m_oldPriority = IoprioGet();
    // Best-effort class 2 shifted left by 13, at level 7, gives (2 << 13) | 7 = 16391. When the
    // set fails, -1 stops the destructor from writing the old value back.
    if (!IoprioSet((IoprioClassBestEffort << IoprioClassShift) | 7))
        m_oldPriority = -1;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Login1, Login1Path, Login1Manager,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Vaultrix")
         << QStringLiteral("Scheduled backup") << QStringLiteral("delay");
    // Waits at most 2000 ms. An invalid reply leaves m_inhibitor empty, so HoldsInhibitor is false
    // and the run goes on.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    if (reply.isValid())
        m_inhibitor = reply.value();
}

QuietRun::~QuietRun()
{
    if (m_oldPriority >= 0)
        IoprioSet(m_oldPriority);
    // Dropping the last copy of the descriptor closes it, which releases the inhibitor.
    m_inhibitor = QDBusUnixFileDescriptor();
}

SleepWatch::SleepWatch(QObject* pParent) : QObject(pParent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect(Login1, Login1Path, Login1Manager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(OnPrepareForSleep(bool)));
}

void SleepWatch::OnPrepareForSleep(bool bStarting)
{
    // PrepareForSleep(true) arrives before sleep and is ignored; only false, sent on waking, emits
    // Resumed.
    if (!bStarting)
        emit Resumed();
}
