#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Fixed pixel layouts, designed for an 8-point font, and the desktop's own
// font, often larger: a text that would not fit its place keeps the place
// and gets a smaller font instead, half a point at a time, down to
// MinRoomPointSize; a text that fits keeps the font it has.

inline constexpr double MinRoomPointSize = 6.0;

// The widget's font made small enough for text to take at most room pixels.
void FitFontToRoom(QWidget& widget, const QString& text, int room);

// A label on one line: its width becomes room, its height its font's, and
// its font what fits.
void FitLabel(QLabel& label, int room);

// The room a push button leaves its caption: its width less the style's
// frame and margins on both sides.
int CaptionRoom(const QPushButton& button);
void FitButton(QPushButton& button);
