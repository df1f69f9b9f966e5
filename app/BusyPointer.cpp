/*
 * Keeps a nesting count so that only the outermost SetBusy pair sets and restores the
 * application's wait cursor.
 */
#include "app/BusyPointer.h"

#include <QApplication>

BusyPointer::~BusyPointer()
{
    while (m_busyDepth > 0)
        SetBusy(false);
}

void BusyPointer::SetBusy(bool bBusy)
{
    if (bBusy) {
        if (m_busyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0) {
        if (--m_busyDepth == 0)
            QApplication::restoreOverrideCursor();
    }
}
