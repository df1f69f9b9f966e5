#pragma once

// The string table, sounds and pictures compiled into the program as Qt resources
// (":/strings.tsv", ":/sounds/NAME.wav", ":/images/NAME.png"). Linking vx_resources is
// enough to have them; this tells whether they are there.
bool ResourcesPresent();
