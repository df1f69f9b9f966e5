/*
 * Converts the twips the windows are laid out in to pixels, rounding to the nearest, and colours
 * widgets by a palette role or by a push-button style sheet.
 */
#include "display/WidgetLook.h"

#include <QWidget>

int Tw(double dblTwips)
{
    // For example 5505 twips give 367 pixels and 252 twips give 16.8, rounded to 17.
    return qRound(dblTwips / 15.0);
}

QRect TwRect(int intLeft, int intTop, int intWidth, int intHeight)
{
    return QRect(Tw(intLeft), Tw(intTop), Tw(intWidth), Tw(intHeight));
}

void SetBackground(QWidget* pWidget, const QColor& color, QPalette::ColorRole role)
{
    QPalette palette = pWidget->palette();
    palette.setColor(role, color);
    pWidget->setPalette(palette);
}

QString ButtonStyle(const QColor& color)
{
    // QColor::name gives the colour as "#rrggbb" for the style sheet.
    return QStringLiteral("QPushButton { background-color: %1; border: 1px solid #808080;"
                          " border-radius: 2px; padding: 0px; }"
                          " QPushButton:pressed { border-style: inset; }"
                          " QPushButton:disabled { color: #a0a0a0; }")
        .arg(color.name());
}
