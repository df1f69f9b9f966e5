#pragma once

#include <QFont>

// The font every window uses: "新細明體", which this desktop draws with AR PL UMing, the
// Ming face closest to it, so that the Traditional Chinese texts keep their look.
QFont ProgramFont(double dblPoints = 9);
