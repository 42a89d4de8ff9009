/*
 * Draws and hands out a fixed monochrome screen image for the simulated meter: one bit per dot,
 * rows of RowBytes bytes, the leftmost dot of each byte in its top bit. The image is a one-dot
 * frame around the screen's edge plus three 5 × 7 block letters, each enlarged ten times and
 * centred. GenerateScreenImage builds it once and returns copies, and ScreenDot reads single dots
 * back with bounds checks.
 */
#include "sim/GeneratedScreen.h"

#include "protocol/UsbAnswers.h"

#include <array>
#include <cstddef>

namespace {

constexpr int RowBytes = ScreenWidth / 8;

// 5 × 7 block letters, one text row per letter row, 'X' dark.
using Glyph = std::array<const char*, 7>;
constexpr std::array<Glyph, 3> Word = {{
    {".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."},
    {"XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "XXXXX"},
    {"X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"},
}};
// Each glyph cell becomes a 10 × 10 block, so the word is 3 × 50 + 2 × 20 = 190 dots wide and 70
// dots high.
constexpr int Scale = 10;
constexpr int GlyphWidth = 5 * Scale;
constexpr int Gap = 2 * Scale;
constexpr int WordWidth = static_cast<int>(Word.size()) * GlyphWidth + (static_cast<int>(Word.size()) - 1) * Gap;
constexpr int WordHeight = 7 * Scale;
constexpr int WordLeft = (ScreenWidth - WordWidth) / 2;
constexpr int WordTop = (ScreenHeight - WordHeight) / 2;

// Dot x lives in byte x / 8 of its row, at bit 0x80 >> (x % 8). For example, x = 10 sets 0x20 in
// the row's second byte.
void SetDot(std::vector<std::uint8_t>& image, int x, int y) {
    image[static_cast<std::size_t>(y * RowBytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// Steps in units of one letter plus its gap (70 dots). For example, wx = 60 gives letter 0 at
// column 60, which falls in the gap, while wx = 75 gives letter 1 at column 5, which is glyph
// column 0.
bool InWord(int x, int y) {
    const int wx = x - WordLeft;
    const int wy = y - WordTop;
    if (wx < 0 || wx >= WordWidth || wy < 0 || wy >= WordHeight)
        return false;
    const int letter = wx / (GlyphWidth + Gap);
    const int column = wx % (GlyphWidth + Gap);
    if (column >= GlyphWidth)
        return false;
    return Word[static_cast<std::size_t>(letter)][static_cast<std::size_t>(wy / Scale)][column / Scale] == 'X';
}

std::vector<std::uint8_t> DrawScreenImage() {
    std::vector<std::uint8_t> image(ScreenImageSize, 0x00);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            const bool edge = x == 0 || y == 0 || x == ScreenWidth - 1 || y == ScreenHeight - 1;
            if (edge || InWord(x, y))
                SetDot(image, x, y);
        }
    return image;
}

}  // namespace

// The static local is built on the first call, with thread-safe initialisation, and each call
// returns a copy of it.
std::vector<std::uint8_t> GenerateScreenImage() {
    // Drawn once: every reading of the settings asks for it, a fuzzer
    // thousands of times a second.
    static const std::vector<std::uint8_t> image = DrawScreenImage();
    return image;
}

bool ScreenDot(const std::vector<std::uint8_t>& image, int x, int y) {
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight)
        return false;
    const std::size_t at = static_cast<std::size_t>(y * RowBytes + x / 8);
    // A short image reads as blank instead of being indexed past its end.
    return at < image.size() && (image[at] & (0x80 >> (x % 8))) != 0;
}
