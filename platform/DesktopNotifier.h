#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Desktop notices through org.freedesktop.Notifications. Each kind of notice replaces the
// last one of its kind, so that notices never pile up; where no notification service
// answers, the notice goes to Fallback (the tray icon's balloon) instead.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    enum class Kind { RunProblem = 1, Overdue = 2 };

    explicit DesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                             QObject* pParent = nullptr);

    // bCritical gives the notice critical urgency. strAction, when not empty, is the text of
    // the notice's one action; choosing it emits ActionInvoked(kind).
    void Notify(Kind kind, const QString& strSummary, const QString& strBody, bool bCritical,
                const QString& strAction = QString());

    std::function<void(const QString& strSummary, const QString& strBody, bool bCritical)> Fallback;

    // Waits until the service has answered every notice sent (each call gives up after
    // five seconds): a process that ends right after a notice must not drop it.
    void WaitForReplies();

signals:
    void ActionInvoked(int intKind);

private slots:
    void OnActionInvoked(uint intId, const QString& strAction);

private:
    void UseFallback(const QString& strSummary, const QString& strBody, bool bCritical);

    QDBusConnection m_bus;
    // The id the service gave the last notice of each kind.
    QHash<int, uint> m_ids;
    QList<QDBusPendingCall> m_pending;
};
