#pragma once

#include "platform/Platform.h"

#include <QElapsedTimer>

// Progress of a copy on one line of a terminal: files, bytes, rate and time left, drawn
// again at most ten times a second and wiped when the copy ends, so that the messages
// and the result that follow start on a clean line.
class TerminalProgress : public OperationProgress
{
public:
    explicit TerminalProgress(int intFd);
    ~TerminalProgress() override;

    void Update(qint64 lngFilesDone, qint64 lngFilesTotal, qint64 lngBytesDone,
                qint64 lngBytesTotal, const QString& strCurrentName) override;
    bool Cancelled() const override { return false; }

    // "1.5 MB", "320 KB", "12 B".
    static QString SizeText(double dblBytes);
    // "0:05", "1:02:03", "--:--" when unknown.
    static QString DurationText(double dblSeconds);

private:
    void Write(const QByteArray& data);

    int m_intFd;
    QElapsedTimer m_started;
    QElapsedTimer m_lastDraw;
    bool m_bDrawn = false;
};
