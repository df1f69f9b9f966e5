#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the user-interface thread, so that the
// program closes its main window (and saves the catalogue) the normal way.
class SessionEnd : public QObject
{
    Q_OBJECT

public:
    explicit SessionEnd(QObject* pParent = nullptr);
    ~SessionEnd() override;

signals:
    void EndRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};
