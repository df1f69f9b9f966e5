/*
 * Draws one progress line on a raw file descriptor. Each redraw starts with a carriage return and
 * ends by clearing the rest of the line, at most once per 100 ms. The destructor clears the line
 * only if something was drawn. Update derives the rate from all bytes done since construction and
 * the time left from the remaining bytes at that rate. SizeText and DurationText format these
 * values.
 */
#include "app/cli/TerminalProgress.h"

#include <unistd.h>

#include <cmath>

TerminalProgress::TerminalProgress(int intFd) : m_intFd(intFd)
{
    m_started.start();
}

TerminalProgress::~TerminalProgress()
{
    if (m_bDrawn)
        Write("\r\033[K");
}

void TerminalProgress::Write(const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype n = data.size();
    // Repeats partial writes until all bytes are out; on an error or a zero-byte write the rest of
    // the line is silently dropped.
    while (n > 0) {
        const ssize_t written = ::write(m_intFd, p, size_t(n));
        if (written <= 0)
            return;
        p += written;
        n -= written;
    }
}

QString TerminalProgress::SizeText(double dblBytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    int i = 0;
    // Stops at TB, so 2^50 bytes shows as "1024.0 TB". 1536 becomes "1.5 KB".
    while (dblBytes >= 1024.0 && i < 4) {
        dblBytes /= 1024.0;
        ++i;
    }
    // Below 1024 the whole number of bytes is shown, truncated.
    if (i == 0)
        return QStringLiteral("%1 B").arg(qint64(dblBytes));
    return QStringLiteral("%1 %2").arg(dblBytes, 0, 'f', 1).arg(QLatin1String(units[i]));
}

QString TerminalProgress::DurationText(double dblSeconds)
{
    // NaN, meaning no rate yet, shows as "--:--", as do negative values and values over 99 hours.
    if (!std::isfinite(dblSeconds) || dblSeconds < 0 || dblSeconds > 99 * 3600.0)
        return QStringLiteral("--:--");
    // Rounded up, so 0.2 s left shows "0:01" and not "0:00". 3725 s gives "1:02:05".
    const qint64 s = qint64(std::ceil(dblSeconds));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void TerminalProgress::Update(qint64 lngFilesDone, qint64 lngFilesTotal, qint64 lngBytesDone,
                              qint64 lngBytesTotal, const QString&)
{
    // A terminal redrawn faster than the eye reads only costs time.
    if (m_bDrawn && m_lastDraw.isValid() && m_lastDraw.elapsed() < 100)
        return;
    m_lastDraw.start();
    const double dblSeconds = m_started.elapsed() / 1000.0;
    // Example: 50 MB in 10 s gives 5 MB/s; 100 MB still to go gives 20 s, shown as "0:20". A zero
    // rate leaves the time left as NaN.
    const double dblRate = dblSeconds > 0 ? lngBytesDone / dblSeconds : 0.0;
    const double dblLeft =
        dblRate > 0 ? (lngBytesTotal - lngBytesDone) / dblRate : std::nan("");
    // Before the count has found anything there are no totals, rate or time to tell.
    if (lngFilesTotal == 0 && lngBytesTotal == 0) {
        const QString strStart =
            VxText("cli.progress.start").arg(lngFilesDone).arg(SizeText(double(lngBytesDone)));
        Write("\r" + strStart.toUtf8() + "\033[K");
        // Marks the line as drawn, so the destructor knows to wipe it.
        m_bDrawn = true;
        return;
    }
    const QString strLine = VxText("cli.progress")
                                .arg(lngFilesDone)
                                .arg(lngFilesTotal)
                                .arg(SizeText(double(lngBytesDone)), SizeText(double(lngBytesTotal)),
                                     SizeText(dblRate), DurationText(dblLeft));
    Write("\r" + strLine.toUtf8() + "\033[K");
    m_bDrawn = true;
}
