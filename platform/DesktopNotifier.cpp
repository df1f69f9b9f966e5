/*
 * Sends desktop notices as asynchronous D-Bus Notify calls. The id from each reply is stored per
 * kind and sent as the replaces id of the next notice of that kind, so the service swaps the old
 * notice for the new one; a kind not yet seen sends 0. A missing bus or an error reply hands the
 * text to Fallback, if it is set. The service's ActionInvoked signal is matched against the stored
 * ids to emit ActionInvoked with the kind. WaitForReplies blocks until the pending calls finish
 * and runs their handlers.
 */
#include "platform/DesktopNotifier.h"

#include <QCoreApplication>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString ActionKey = QStringLiteral("default");
} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* pParent)
    : QObject(pParent), m_bus(bus)
{
    // Listens to ActionInvoked from any sender at the service's path and interface. Without a bus,
    // no action is ever reported.
    if (m_bus.isConnected())
        m_bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(OnActionInvoked(uint, QString)));
}

void DesktopNotifier::UseFallback(const QString& strSummary, const QString& strBody, bool bCritical)
{
    if (Fallback)
        Fallback(strSummary, strBody, bCritical);
}

void DesktopNotifier::Notify(Kind kind, const QString& strSummary, const QString& strBody,
                             bool bCritical, const QString& strAction)
{
    if (!m_bus.isConnected()) {
        UseFallback(strSummary, strBody, bCritical);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QStringList lstActions;
    // Actions go as key and label pairs; the only key used is "default".
    if (!strAction.isEmpty())
        lstActions << ActionKey << strAction;
    QVariantMap hints;
    // Urgency is a byte: 1 normal, 2 critical (a critical notice stays until dismissed).
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(bCritical ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vaultrix"));
    // The arguments are in the order Notify takes them: app name, replaces id, icon, summary,
    // body, actions, hints, and an expiry of -1, which leaves the timeout to the server.
    call << QStringLiteral("Vaultrix") << m_ids.value(int(kind), 0u) << QStringLiteral("vaultrix")
         << strSummary << strBody << lstActions << hints << int(-1);
    // Finished calls are pruned first, so the list holds only calls still waiting.
    m_pending.removeIf([](const QDBusPendingCall& c) { return c.isFinished(); });
    // After 5000 ms the call ends in an error, which also leads to the fallback.
    const QDBusPendingCall pending = m_bus.asyncCall(call, 5000);
    m_pending.append(pending);
    auto* pWatcher = new QDBusPendingCallWatcher(pending, this);
    connect(pWatcher, &QDBusPendingCallWatcher::finished, this,
            [this, kind, strSummary, strBody, bCritical](QDBusPendingCallWatcher* pDone) {
                const QDBusPendingReply<uint> reply = *pDone;
                pDone->deleteLater();
                if (reply.isError()) {
                    // No service, or one that refused: the tray says it instead.
                    UseFallback(strSummary, strBody, bCritical);
                    return;
                }
                m_ids.insert(int(kind), reply.value());
            });
}

void DesktopNotifier::WaitForReplies()
{
    for (QDBusPendingCall& pending : m_pending)
        pending.waitForFinished();
    m_pending.clear();
    // The watchers' handlers (the fallback of a refused notice) run now.
    QCoreApplication::processEvents();
}

void DesktopNotifier::OnActionInvoked(uint intId, const QString& strAction)
{
    Q_UNUSED(strAction);
    // Ids from other applications' notices match nothing and emit nothing.
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        if (it.value() == intId) {
            emit ActionInvoked(it.key());
            return;
        }
    }
}
