/*
 * Turns the colour texts of the Color section into ColorValue numbers, and those numbers into
 * colours to paint. ParseColorValue reads one text, either hexadecimal after "&H" or decimal.
 * ReadBackColor and ReadOtherColor apply it to the stored keys; the latter walks the OtherKeys
 * table and writes defaults back where a key cannot be read. ColorFromValue builds a colour from a
 * value's three bytes, or, when the top bit is set, looks it up through SystemColors in the
 * desktop palette. ValueFromColor packs the bytes back, and StateColor picks a row's label colour.
 */
#include "display/ColorScheme.h"
#include "display/EntryState.h"

#include "config/ConfigFile.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>
#include <limits>

namespace {

const QString ColorSection = QStringLiteral("Color");

// One colour after BackColor: its key name, the ColorScheme member it fills, and the value it
// takes when the key cannot be read.
struct OtherKey
{
    const char* name;
    ColorValue ColorScheme::*member;
    ColorValue defaultValue;
};

// ReadOtherColor reads these in this order and resets all of them together on overflow.
const OtherKey OtherKeys[] = {
    {"NormalColor", &ColorScheme::NormalColor, ColorDefault::NormalColor},
    {"ModifiedColor", &ColorScheme::ModifiedColor, ColorDefault::ModifiedColor},
    {"NoSourceColor", &ColorScheme::NoSourceColor, ColorDefault::NoSourceColor},
    {"BackupColor", &ColorScheme::BackupColor, ColorDefault::BackupColor},
    {"RestoreColor", &ColorScheme::RestoreColor, ColorDefault::RestoreColor},
    {"DeleteColor", &ColorScheme::DeleteColor, ColorDefault::DeleteColor},
};

// The system colour table by index, mapped onto the roles of the desktop's palette.
// An index outside the table reads as black, as the old colour table did.
struct SystemEntry
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

const SystemEntry SystemColors[] = {
    {QPalette::Active, QPalette::Midlight},        // 0 scroll bar
    {QPalette::Active, QPalette::Dark},            // 1 desktop
    {QPalette::Active, QPalette::Highlight},       // 2 active caption
    {QPalette::Inactive, QPalette::Mid},           // 3 inactive caption
    {QPalette::Active, QPalette::Window},          // 4 menu
    {QPalette::Active, QPalette::Base},            // 5 window background
    {QPalette::Active, QPalette::Shadow},          // 6 window frame
    {QPalette::Active, QPalette::WindowText},      // 7 menu text
    {QPalette::Active, QPalette::Text},            // 8 window text
    {QPalette::Active, QPalette::HighlightedText}, // 9 caption text
    {QPalette::Active, QPalette::Window},          // 10 active border
    {QPalette::Inactive, QPalette::Window},        // 11 inactive border
    {QPalette::Active, QPalette::Dark},            // 12 application workspace
    {QPalette::Active, QPalette::Highlight},       // 13 highlight
    {QPalette::Active, QPalette::HighlightedText}, // 14 highlight text
    {QPalette::Active, QPalette::Button},          // 15 button face
    {QPalette::Active, QPalette::Dark},            // 16 button shadow
    {QPalette::Disabled, QPalette::Text},          // 17 gray text
    {QPalette::Active, QPalette::ButtonText},      // 18 button text
    {QPalette::Inactive, QPalette::WindowText},    // 19 inactive caption text
    {QPalette::Active, QPalette::Light},           // 20 3D highlight
    {QPalette::Active, QPalette::Shadow},          // 21 3D dark shadow
    {QPalette::Active, QPalette::Midlight},        // 22 3D light
    {QPalette::Active, QPalette::ToolTipText},     // 23 tool-tip text
    {QPalette::Active, QPalette::ToolTipBase},     // 24 tool-tip background
};

} // namespace

bool ParseColorValue(const QString& strText, ColorValue* plngValue, bool* pbOverflow)
{
    *pbOverflow = false;
    const QString strTrimmed = strText.trimmed();
    double dblValue = 0;
    bool bNumber = false;
    // The prefix is matched ignoring case. A bare "&H" has no digits, so it fails as no number
    // rather than as overflow.
    if (strTrimmed.startsWith(QStringLiteral("&H"), Qt::CaseInsensitive)) {
        // Hexadecimal texts are 32-bit patterns: &H80000012 is a system colour.
        const qulonglong lngBits = strTrimmed.mid(2).toULongLong(&bNumber, 16);
        if (!bNumber)
            return false;
        // For example, "&H100000000" needs 33 bits and counts as overflow.
        if (lngBits > 0xFFFFFFFFull) {
            *pbOverflow = true;
            return false;
        }
        *plngValue = static_cast<ColorValue>(static_cast<quint32>(lngBits));
        return true;
    }
    // Decimal text, including empty text, that does not parse gives false without overflow.
    dblValue = strTrimmed.toDouble(&bNumber);
    if (!bNumber || !std::isfinite(dblValue))
        return false;
    // Whole numbers by rounding half to even, as the conversion always did.
    const double dblRounded = std::nearbyint(dblValue);
    // The range is checked after rounding: "2.5" gives 2, and "2147483648" is overflow.
    if (dblRounded < std::numeric_limits<ColorValue>::min() ||
        dblRounded > std::numeric_limits<ColorValue>::max()) {
        *pbOverflow = true;
        return false;
    }
    *plngValue = static_cast<ColorValue>(dblRounded);
    return true;
}

ColorValue ReadBackColor(const ConfigFile& config)
{
    ColorValue lngValue = 0;
    bool bOverflow = false;
    // Overflow and no number are treated alike here: both give the default, and nothing is
    // written.
    if (ParseColorValue(config.ReadConfigString(ColorSection, QStringLiteral("BackColor")),
                        &lngValue, &bOverflow))
        return lngValue;
    return ColorDefault::BackColor;
}

void ReadOtherColor(ConfigFile& config, ColorScheme& colors)
{
    // Values collect in a copy, so colors changes only after every key has been read, or all at
    // once on overflow.
    ColorScheme read = colors;
    for (const OtherKey& key : OtherKeys) {
        const QString strKey = QString::fromLatin1(key.name);
        ColorValue lngValue = 0;
        bool bOverflow = false;
        if (ParseColorValue(config.ReadConfigString(ColorSection, strKey), &lngValue, &bOverflow)) {
            read.*key.member = lngValue;
        } else if (bOverflow) {
            // Overflow on any key discards what was read so far and resets all six, in colors and
            // in the file.
            for (const OtherKey& all : OtherKeys) {
                colors.*all.member = all.defaultValue;
                config.WriteConfigString(ColorSection, QString::fromLatin1(all.name),
                                         QString::number(all.defaultValue));
            }
            return;
        } else {
            // Only this key falls back to its default; the loop goes on with the others.
            read.*key.member = key.defaultValue;
            config.WriteConfigString(ColorSection, strKey, QString::number(key.defaultValue));
        }
    }
    for (const OtherKey& key : OtherKeys)
        colors.*key.member = read.*key.member;
}

QColor ColorFromValue(ColorValue lngValue, const QPalette& palette)
{
    const quint32 lngBits = static_cast<quint32>(lngValue);
    // With the top bit set, the remaining 31 bits are a SystemColors index. For example,
    // -2147483630 is 0x80000012, which is index 18, button text.
    if (lngBits & 0x80000000u) {
        const quint32 lngIndex = lngBits & 0x7FFFFFFFu;
        if (lngIndex >= std::size(SystemColors))
            return QColor(Qt::black);
        const SystemEntry& entry = SystemColors[lngIndex];
        return palette.color(entry.group, entry.role);
    }
    // Red is the low byte: 255 gives (255, 0, 0) and 16711680 gives (0, 0, 255).
    return QColor(int(lngBits & 0xFF), int((lngBits >> 8) & 0xFF), int((lngBits >> 16) & 0xFF));
}

QColor ColorFromValue(ColorValue lngValue)
{
    // Resolves system colours against the application's current palette.
    return ColorFromValue(lngValue, QGuiApplication::palette());
}

ColorValue ValueFromColor(const QColor& color)
{
    // Blue is at most 255, shifted 16, so the top bit stays clear and the result is never a system
    // colour.
    return static_cast<ColorValue>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

ColorValue StateColor(const ColorScheme& colors, EntryState state)
{
    switch (state) {
    case EntryState::Normal:
        return colors.NormalColor;
    case EntryState::Modified:
        return colors.ModifiedColor;
    case EntryState::NoSource:
        break;
    }
    // NoSource, and any value outside the three cases, gives NoSourceColor.
    return colors.NoSourceColor;
}
