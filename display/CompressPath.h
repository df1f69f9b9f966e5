#pragma once

#include <QString>

// The shortened form of a long path for display: the drive, the first and the last folder
// and the name stay, every folder between them becomes "..".
// C:\a\b\c\d\e\file.txt -> C:\a\..\..\..\e\file.txt
QString CompressPath(const QString& strPath);

// Paths shorter than this are shown whole.
constexpr int CompressFromLength = 40;
