#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

// While an unattended run lives: the calling thread (and the threads it starts) asks for
// idle disk priority (best effort, level 7), and logind is asked to delay sleep until the
// run ends. Both are released when the object goes; where logind does not answer, the run
// goes on without the delay.
class QuietRun
{
public:
    QuietRun();
    ~QuietRun();
    QuietRun(const QuietRun&) = delete;
    QuietRun& operator=(const QuietRun&) = delete;

    bool HoldsInhibitor() const { return m_inhibitor.isValid(); }

private:
    int m_oldPriority = -1;
    QDBusUnixFileDescriptor m_inhibitor;
};

// Tells when the machine wakes from sleep, from logind's PrepareForSleep(false) on the
// system bus; silent where there is no logind.
class SleepWatch : public QObject
{
    Q_OBJECT

public:
    explicit SleepWatch(QObject* pParent = nullptr);

signals:
    void Resumed();

private slots:
    void OnPrepareForSleep(bool bStarting);
};
