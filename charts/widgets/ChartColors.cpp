/*
 * Maps a material index to one of eight fixed colours, so each chart built from the same index
 * draws that material alike.
 */
#include "charts/widgets/ChartColors.h"

#include <algorithm>
#include <array>

QColor MaterialColor(int material) {
    static const std::array<QColor, 8> colors{QColor(0x1f, 0x5f, 0xb4), QColor(0x2e, 0x8b, 0x3a), QColor(0x8e, 0x44, 0xad),
                                              QColor(0xd3, 0x80, 0x0f), QColor(0x11, 0x8c, 0x9e), QColor(0x6d, 0x4c, 0x41),
                                              QColor(0x55, 0x55, 0x55), QColor(0xb0, 0x3a, 0x8c)};
    // Negative indices count as 0, and larger ones wrap round the eight colours, so material 9
    // gets the same colour as material 1.
    return colors[static_cast<std::size_t>(std::max(material, 0)) % colors.size()];
}
