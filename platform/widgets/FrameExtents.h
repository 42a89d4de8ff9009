#pragma once

#include <QMargins>

#include <optional>

class QWidget;

// The frame a window manager has put around a top-level window, as the
// window manager itself says it (_NET_FRAME_EXTENTS on X11): left, top,
// right and bottom in pixels. Nothing where the window is not (yet) framed
// or the window system tells no such thing (offscreen, Wayland); Qt's own
// frameGeometry() then stands in.
//
// Qt works the frame out when the window is reparented into it; a window
// manager that sizes its frame a moment later (openbox on a busy machine)
// can leave Qt with a frame that does not even hold the window, for good.
std::optional<QMargins> WindowFrameExtents(const QWidget& window);
