#pragma once

#include <QColor>
#include <QString>

class ConfigFile;
enum class EntryState;
class QPalette;

// A colour as the configuration file stores it: blue * 65536 + green * 256 + red, or, with
// the top bit set, 0x80000000 + the index of a system colour that is resolved when drawn.
using ColorValue = qint32;

namespace ColorDefault {
constexpr ColorValue BackColor = 12640511;
constexpr ColorValue NormalColor = -2147483630; // system 18, button text
constexpr ColorValue ModifiedColor = 16711680;  // blue
constexpr ColorValue NoSourceColor = 255;       // red
constexpr ColorValue BackupColor = -2147483633; // system 15, button face
constexpr ColorValue RestoreColor = -2147483633;
constexpr ColorValue DeleteColor = -2147483633;
} // namespace ColorDefault

// The seven colours of the entry list, as the main window holds them.
struct ColorScheme
{
    ColorValue BackColor = ColorDefault::BackColor;
    ColorValue NormalColor = ColorDefault::NormalColor;
    ColorValue ModifiedColor = ColorDefault::ModifiedColor;
    ColorValue NoSourceColor = ColorDefault::NoSourceColor;
    ColorValue BackupColor = ColorDefault::BackupColor;
    ColorValue RestoreColor = ColorDefault::RestoreColor;
    ColorValue DeleteColor = ColorDefault::DeleteColor;
};

// BackColor from the Color section; a text that is not a number gives the default and is
// left in the file as it is.
// The label colour that shows a row's state.
ColorValue StateColor(const ColorScheme& colors, EntryState state);

ColorValue ReadBackColor(const ConfigFile& config);
// The other six in their order. A key that is not a number takes its default, written back
// at once; a number that does not fit 32 bits makes all six take their defaults, and all
// six defaults are written.
void ReadOtherColor(ConfigFile& config, ColorScheme& colors);

// Reads a colour text as a whole number: true with *plngValue set when it is a number
// that fits 32 bits; *pbOverflow tells a number too large apart from no number at all.
bool ParseColorValue(const QString& strText, ColorValue* plngValue, bool* pbOverflow);

// The colour to paint: explicit colours from their bytes, system colours through the
// palette (window background, button face, button text, ...).
QColor ColorFromValue(ColorValue lngValue, const QPalette& palette);
QColor ColorFromValue(ColorValue lngValue);
// An explicit colour value from a colour.
ColorValue ValueFromColor(const QColor& color);
// The system colour value 0x80000000 + index.
constexpr ColorValue SystemColor(int intIndex)
{
    return static_cast<ColorValue>(0x80000000u | static_cast<quint32>(intIndex));
}
