// The one way a recorded page is drawn onto anything (a widget's back buffer, an image, a printer,
// a PDF page, another recording): stretched into a target rectangle. Qt scales a replayed
// picture by the target's resolution over the recording resolution; this helper cancels that,
// so a page of 0.01-mm units lands exactly in the rectangle on every device.
#pragma once

#include <QRectF>
#include <QSize>

class QPainter;
class QPicture;

/// Draws `picture`, recorded in a page space of `pageSize` units (0.01 mm, y downward, origin
/// at the page's top-left corner), stretched so that the page fills `target` (in the painter's
/// coordinates). An empty page size draws nothing. The painter's state is left as it was.
void StretchDrawPicture(QPainter& painter, const QRectF& target, const QPicture& picture,
                        const QSize& pageSize);
