#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QString>

class QWidget;

// Places and sizes are kept in the twips the windows were drawn in: 15 to a pixel.
int Tw(double dblTwips);
QRect TwRect(int intLeft, int intTop, int intWidth, int intHeight);

// Paints one role of a widget's palette.
void SetBackground(QWidget* pWidget, const QColor& color, QPalette::ColorRole role);
// A push button drawn flat in one colour, as the entry rows draw theirs.
QString ButtonStyle(const QColor& color);
