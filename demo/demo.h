// Entry of the demo logic: video start-up, the three scenes in order, video
// shutdown and the credit line.
#pragma once

inline constexpr const char* DEMO_CREDIT_LINE =
    "made by Korvane and Sel Dovrin just for a coding preview (and nothing else!)\n";

// The names of the data files, opened from the current directory.
inline constexpr const char* DEMO_DATA_FILES[] = {"plavik.dat", "kelvine.dat", "qurak.bmp"};

int demo_main();
