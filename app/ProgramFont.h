#pragma once

#include <QFont>

// The font every window uses: "新細明體", which this desktop draws with Noto Sans CJK TC when
// it is installed (its Latin letters read better), else with AR PL UMing, the Ming face
// closest to it.
QFont ProgramFont(double dblPoints = 9);
