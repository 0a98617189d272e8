// Draws the suite's 24 x 24 tool-button pictures in their three states (normal, hot, disabled)
// and writes them with the resource directory and the resource file the build compiles in.
// Run by make_glyphs.sh; its output is committed, so building the suite needs no generator.
//
// Every picture is drawn anti-aliased on a transparent canvas and then flattened onto fuchsia,
// the transparent colour of the image lists: a pixel is either fully the picture's colour or
// fuchsia, so no pink fringe shows round the edges.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&)>;

// Named palette that the drawings below pull their colours from, so a shade changed here changes
// it in every picture that uses the name.
const QColor ink(40, 40, 48);
const QColor paper(255, 255, 255);
const QColor paperShade(214, 220, 232);
const QColor blue(38, 102, 204);
const QColor lightBlue(120, 170, 235);
const QColor green(34, 150, 60);
const QColor red(205, 40, 40);
const QColor yellow(245, 200, 40);
const QColor orange(235, 130, 30);
const QColor brown(150, 100, 50);
const QColor grey(120, 120, 130);
const QColor lightGrey(190, 190, 200);
const QColor purple(130, 70, 170);
const QColor teal(20, 150, 150);

// Round caps and joins keep short strokes and polyline corners rounded at 24 pixels. Helpers below
// set the pen and brush they need and leave them set, so code drawing after a helper sets its own;
// main gives each picture a fresh painter, so this state never crosses from one picture to the
// next.
QPen pen(const QColor& c, double w = 1.5) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// ---- building blocks ----------------------------------------------------------------------

void page(QPainter& p, QRectF r = QRectF(4.5, 2.5, 14, 19), const QColor& fill = paper) {
    // Draws a sheet with its top-right corner folded: the outline runs along the top to `fold`
    // short of the right edge, cuts diagonally down, and closes; the shaded triangle then fills
    // the cut. With the default rectangle (4.5,2.5,14,19) the diagonal runs from (14.5,2.5) to
    // (18.5,6.5). The .5 offsets centre the 1-pixel pen on pixel rows, so the outline covers whole
    // pixels instead of blurring across two.
    QPainterPath path;
    const double fold = 4;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(pen(ink, 1));
    p.setBrush(fill);
    p.drawPath(path);
    p.setBrush(paperShade);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.drawPath(corner);
}

// Draws `lines` strokes `gap` pixels apart starting at r's top; only r's top, left and width are
// read, so r's height does not limit them. Example: textLines(p, QRectF(7,8,8,9), 3) draws at y 8,
// 11 and 14, the first two from x 7 to 15.
void textLines(QPainter& p, QRectF r, int lines, const QColor& c = grey, double gap = 3) {
    p.setPen(pen(c, 1.2));
    for (int i = 0; i < lines; ++i) {
        const double y = r.top() + i * gap;
        // The last line stops at 60% of the width to look like a paragraph's end: 7 + 8*0.6 = 11.8
        // in the example above. With lines = 1 the single line is also the last, so it is short.
        const double right = (i == lines - 1) ? r.left() + r.width() * 0.6 : r.right();
        p.drawLine(QPointF(r.left(), y), QPointF(right, y));
    }
}

// Marks are drawn round a centre `at` inside a 10-unit box scaled by s, and the pen width scales
// too (3*s), so a badge at s = 0.6 gets a 1.8-pixel stroke. The default tick passes through
// (7,12), (10.5,16) and (18,7).
void tick(QPainter& p, QPointF at = {12, 12}, double s = 1.0, const QColor& c = green) {
    p.setPen(pen(c, 3 * s));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{at + QPointF(-5, 0) * s, at + QPointF(-1.5, 4) * s, at + QPointF(6, -5) * s});
}

// Two diagonals of a 10 by 10 square about `at`; at s = 0.6 centred on (17,17) they run from
// (14,14) to (20,20) and from (20,14) to (14,20).
void cross(QPainter& p, QPointF at = {12, 12}, double s = 1.0, const QColor& c = red) {
    p.setPen(pen(c, 3 * s));
    p.drawLine(at + QPointF(-5, -5) * s, at + QPointF(5, 5) * s);
    p.drawLine(at + QPointF(5, -5) * s, at + QPointF(-5, 5) * s);
}

// plus and minus share cross's sizes: arms 5*s long each side of `at`, pen 3*s; minus is plus
// without its vertical arm.
void plus(QPainter& p, QPointF at = {12, 12}, double s = 1.0, const QColor& c = green) {
    p.setPen(pen(c, 3 * s));
    p.drawLine(at + QPointF(-5, 0) * s, at + QPointF(5, 0) * s);
    p.drawLine(at + QPointF(0, -5) * s, at + QPointF(0, 5) * s);
}

void minus(QPainter& p, QPointF at = {12, 12}, double s = 1.0, const QColor& c = red) {
    p.setPen(pen(c, 3 * s));
    p.drawLine(at + QPointF(-5, 0) * s, at + QPointF(5, 0) * s);
}

// Draws a shaft and a filled triangular head whose two back corners sit 5 pixels back from the
// tip, 0.6 radians either side of the shaft's direction, so the head points along the shaft at any
// angle. The brush is left set to c.
void arrow(QPainter& p, QPointF from, QPointF to, const QColor& c = green, double w = 3) {
    p.setPen(pen(c, w));
    p.drawLine(from, to);
    // Example: a rightward arrow ending at (22,13) has angle 0, and its back corners come out at
    // about (17.87,15.82) and (17.87,10.18).
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    const double head = 5;
    const QPointF a = to - QPointF(std::cos(angle - 0.6) * head, std::sin(angle - 0.6) * head);
    const QPointF b = to - QPointF(std::cos(angle + 0.6) * head, std::sin(angle + 0.6) * head);
    p.setBrush(c);
    p.drawPolygon(QPolygonF{to, a, b});
}

// The block arrow is defined pointing right; for left it is mirrored about x = 12 by x -> 24 - x,
// so the tip at (21,12) moves to (3,12) and the tail at x 3 moves to x 21.
void bigArrow(QPainter& p, bool right, const QColor& c = green) {
    QPolygonF shape{{3, 9}, {12, 9}, {12, 4}, {21, 12}, {12, 20}, {12, 15}, {3, 15}};
    if (!right)
        for (QPointF& pt : shape)
            pt.setX(24 - pt.x());
    // The outline uses c.darker(140), the fill's value divided by 1.4, so it stays in the fill's
    // hue.
    p.setPen(pen(c.darker(140), 1));
    p.setBrush(c);
    p.drawPolygon(shape);
}

// Six-point funnel: the full width at r's top narrows at 55% of r's height into a 4-pixel stem
// centred 2 pixels either side of r's centre, whose left side stops 2 pixels short of the bottom
// for a slanted tip. With the default r (3,3,16,16) the neck is at y 11.8 and the stem spans x 9
// to 13.
void funnel(QPainter& p, QRectF r = QRectF(3, 3, 16, 16), const QColor& c = blue) {
    QPolygonF shape{{r.left(), r.top()},
                    {r.right(), r.top()},
                    {r.center().x() + 2, r.top() + r.height() * 0.55},
                    {r.center().x() + 2, r.bottom()},
                    {r.center().x() - 2, r.bottom() - 2},
                    {r.center().x() - 2, r.top() + r.height() * 0.55}};
    p.setPen(pen(c.darker(150), 1));
    p.setBrush(c);
    p.drawPolygon(shape);
}

// A rectangle with its flap drawn as an open polyline from the top corners down to 1 pixel below
// the centre; the brush is cleared before it so the V is not filled.
void envelope(QPainter& p, QRectF r = QRectF(2.5, 6.5, 19, 12), const QColor& fill = QColor(250, 240, 200)) {
    p.setPen(pen(ink, 1));
    p.setBrush(fill);
    p.drawRect(r);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{r.topLeft(), QPointF(r.center().x(), r.center().y() + 1), r.topRight()});
}

// The body path runs down the left side, along a lower half-ellipse of height e = 4, and up the
// right side; a lighter top ellipse is laid over it, then two lower half-arcs mark bands at one
// and two thirds of the height. arcTo takes degrees while drawArc takes sixteenths of a degree,
// hence 180*16 there.
void cylinder(QPainter& p, QRectF r = QRectF(5, 3, 14, 18), const QColor& c = QColor(90, 150, 210)) {
    const double e = 4;
    p.setPen(pen(c.darker(170), 1));
    p.setBrush(c);
    QPainterPath body;
    body.moveTo(r.left(), r.top() + e / 2);
    body.lineTo(r.left(), r.bottom() - e / 2);
    body.arcTo(QRectF(r.left(), r.bottom() - e, r.width(), e), 180, 180);
    body.lineTo(r.right(), r.top() + e / 2);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(c.lighter(140));
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), e));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(r.left(), r.top() + r.height() / 3, r.width(), e), 180 * 16, 180 * 16);
    p.drawArc(QRectF(r.left(), r.top() + 2 * r.height() / 3 - e / 2, r.width(), e), 180 * 16, 180 * 16);
}

// Draws a table whose header band is one row high, r.height()/rows; cols and rows must be at least
// 1. With r (2.5,3.5,19,17) and cols 3, the dividers fall at x 2.5 + 19/3 = 8.83 and 15.17.
void grid(QPainter& p, QRectF r, int cols, int rows, const QColor& header = lightBlue) {
    p.setPen(pen(ink, 1));
    p.setBrush(paper);
    p.drawRect(r);
    p.setBrush(header);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() / rows));
    for (int i = 1; i < cols; ++i) {
        const double x = r.left() + r.width() * i / cols;
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    for (int j = 1; j < rows; ++j) {
        const double y = r.top() + r.height() * j / rows;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

// The handle is drawn first, from 0.7 to 1.7 radii along the down-right diagonal, so the lens
// drawn next covers its inner end. With c (10,10) and radius 6 it runs from (14.2,14.2) to
// (20.2,20.2).
void magnifier(QPainter& p, QPointF c = {10, 10}, double radius = 6, const QColor& rim = ink) {
    p.setPen(pen(brown, 3.5));
    p.drawLine(c + QPointF(radius * 0.7, radius * 0.7), c + QPointF(radius * 1.7, radius * 1.7));
    p.setPen(pen(rim, 2));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(c, radius, radius);
}

// Fixed-size printer: the sheet feeding in at the top, the body, the output sheet over the body's
// lower edge, and a green lamp. The drawing order decides which shape overlaps which.
void printer(QPainter& p) {
    p.setPen(pen(ink, 1));
    p.setBrush(paper);
    p.drawRect(QRectF(7, 2.5, 10, 8));
    p.setBrush(lightGrey);
    p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 2, 2);
    p.setBrush(paper);
    p.drawRect(QRectF(6.5, 15.5, 11, 6));
    p.setBrush(green);
    p.drawEllipse(QPointF(18.5, 12.5), 1, 1);
}

// A thick curved grip (pen 4*s) with a filled disc at each end; every offset scales with s about
// `at`, so at s = 0.65 the discs have radius 1.625 and the grip is 2.6 pixels wide.
void handset(QPainter& p, QPointF at = {12, 12}, double s = 1.0, const QColor& c = ink) {
    QPainterPath path;
    path.moveTo(at + QPointF(-7, -6) * s);
    path.cubicTo(at + QPointF(-9, 2) * s, at + QPointF(-2, 9) * s, at + QPointF(6, 7) * s);
    p.setPen(pen(c, 4 * s));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(pen(c, 1));
    p.setBrush(c);
    p.drawEllipse(at + QPointF(-6.5, -6.5) * s, 2.5 * s, 2.5 * s);
    p.drawEllipse(at + QPointF(6.5, 6.5) * s, 2.5 * s, 2.5 * s);
}

// Phone body with a screen 45% of r's height starting 2.5 below the top, and a 3 by 2 keypad of
// 1.2-pixel squares from 65% down; the keys use NoPen so they stay solid.
void mobile(QPainter& p, QRectF r = QRectF(7.5, 2.5, 9, 19), const QColor& body = QColor(70, 80, 95)) {
    p.setPen(pen(ink, 1));
    p.setBrush(body);
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(QColor(170, 220, 255));
    p.drawRect(QRectF(r.left() + 1.5, r.top() + 2.5, r.width() - 3, r.height() * 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(lightGrey);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            p.drawRect(QRectF(r.left() + 2 + i * 2, r.top() + r.height() * 0.65 + j * 2.5, 1.2, 1.2));
}

// Bow at the left, shaft from x 11 to 21 with two teeth; the hole is a paper disc drawn last so it
// shows over the bow.
void key(QPainter& p) {
    p.setPen(pen(QColor(180, 140, 20), 1.2));
    p.setBrush(yellow);
    p.drawEllipse(QPointF(7, 12), 4.5, 4.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor(180, 140, 20), 3));
    p.drawLine(QPointF(11, 12), QPointF(21, 12));
    p.drawLine(QPointF(18, 12), QPointF(18, 16));
    p.drawLine(QPointF(21, 12), QPointF(21, 15));
    p.setPen(pen(paper, 1));
    p.setBrush(paper);
    p.drawEllipse(QPointF(6, 12), 1.2, 1.2);
}

// The outline is fixed in 24-unit coordinates and mapped by pt -> off + pt*s. Example: bolt(p,
// {9,0}, 0.7) puts the two top points at (18.8,0.7) and (20.2,0.7) and the lower tip at
// (14.6,16.1).
void bolt(QPainter& p, QPointF off = {0, 0}, double s = 1.0) {
    QPolygonF shape{{14, 1}, {5, 13}, {11, 13}, {8, 23}, {19, 9}, {13, 9}, {16, 1}};
    for (QPointF& pt : shape)
        pt = off + pt * s;
    p.setPen(pen(orange.darker(140), 1));
    p.setBrush(yellow);
    p.drawPolygon(shape);
}

// Face with a dark hand straight up at 70% of the radius and a red hand at 55% to the right and
// slightly down.
void clock(QPainter& p, QPointF c = {12, 12}, double r = 9) {
    p.setPen(pen(ink, 1.5));
    p.setBrush(paper);
    p.drawEllipse(c, r, r);
    p.setPen(pen(ink, 1.8));
    p.drawLine(c, c + QPointF(0, -r * 0.7));
    p.setPen(pen(red, 1.5));
    p.drawLine(c, c + QPointF(r * 0.55, r * 0.2));
}

// The pencil is drawn along +x in a frame moved to `tip` and turned 45 degrees anticlockwise on
// screen, so it rises up-right from its point; save and restore keep the transform from leaking
// into later drawing. The wooden cone spans x 0..4, the yellow body 4..len-2 and the pink end
// len-2..len+1, so len is about the length from point to end.
void pencil(QPainter& p, QPointF tip = {4, 20}, double len = 16) {
    p.save();
    p.translate(tip);
    p.rotate(-45);
    p.setPen(pen(ink, 1));
    p.setBrush(yellow);
    p.drawRect(QRectF(4, -2.5, len - 6, 5));
    p.setBrush(QColor(240, 150, 150));
    p.drawRect(QRectF(len - 2, -2.5, 3, 5));
    p.setBrush(QColor(240, 210, 170));
    p.drawPolygon(QPolygonF{{0, 0}, {4, -2.5}, {4, 2.5}});
    p.restore();
}

// Horizontal by default. For vertical, the frame moves to (24,0) and turns 90 degrees, mapping
// (x,y) to (24-y, x), so the strip at y 8.5..15.5 becomes one at x 8.5..15.5 running top to
// bottom.
void ruler(QPainter& p, bool vertical = false) {
    p.save();
    if (vertical) {
        p.translate(24, 0);
        p.rotate(90);
    }
    p.setPen(pen(ink, 1));
    p.setBrush(QColor(245, 215, 120));
    p.drawRect(QRectF(1.5, 8.5, 21, 7));
    for (int x = 4; x < 22; x += 3) {
        // Ticks every 3 pixels at x 4, 7, 10, 13, 16 and 19; odd positions get the short tick to
        // 11.5, even ones the long tick to 13.
        p.drawLine(QPointF(x, 8.5), QPointF(x, (x % 2) ? 11.5 : 13));
    }
    p.restore();
}

// Sixteen points every pi/8 radians alternate between radius r (even i) and 0.72r (odd i), giving
// eight teeth; a paper hole of 0.3r is drawn over the middle. At r = 8 the teeth reach 8 pixels
// out and the gaps 5.76.
void gear(QPainter& p, QPointF c = {12, 12}, double r = 8, const QColor& col = grey) {
    QPolygonF teeth;
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double rr = (i % 2) ? r * 0.72 : r;
        teeth << c + QPointF(std::cos(a) * rr, std::sin(a) * rr);
    }
    p.setPen(pen(col.darker(150), 1));
    p.setBrush(col);
    p.drawPolygon(teeth);
    p.setBrush(paper);
    p.drawEllipse(c, r * 0.3, r * 0.3);
}

// The sign's font size is 1.5 times the radius, truncated to int, and the text is centred in the
// circle's bounding square; at r = 10 that is a 15-pixel bold sign.
void circleSign(QPainter& p, const QColor& fill, const QString& sign, QPointF c = {12, 12}, double r = 10) {
    p.setPen(pen(fill.darker(150), 1));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(int(r * 1.5));
    p.setFont(f);
    p.setPen(paper);
    p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, sign);
}

// Centres text in r in a serif face at px pixels; pictures pass smaller or shifted rectangles to
// put letters off-centre, as the subscript and case pictures do.
void letter(QPainter& p, const QString& text, const QColor& c, bool bold, bool italic, QRectF r = QRectF(0, 0, 24, 24),
            int px = 18) {
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setBold(bold);
    f.setItalic(italic);
    f.setPixelSize(px);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

// The back is a tabbed outline; when open, a lighter front is drawn as a parallelogram whose top
// edge reaches past the back to x 23, so it reads as tilted forward.
void folder(QPainter& p, bool open = false) {
    p.setPen(pen(QColor(170, 120, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    QPainterPath back;
    back.moveTo(2.5, 6.5);
    back.lineTo(9, 6.5);
    back.lineTo(11, 8.5);
    back.lineTo(20.5, 8.5);
    back.lineTo(20.5, 19.5);
    back.lineTo(2.5, 19.5);
    back.closeSubpath();
    p.drawPath(back);
    if (open) {
        p.setBrush(QColor(250, 220, 130));
        p.drawPolygon(QPolygonF{{5, 11.5}, {23, 11.5}, {20.5, 19.5}, {2.5, 19.5}});
    }
}

// A disk with a paper label over its lower half, inset 3 pixels each side and ending 1.5 above the
// bottom, and a grey shutter over its top third, inset 4. Every size follows r, so the same disk
// works as a 10-pixel badge.
void floppy(QPainter& p, QRectF r = QRectF(3.5, 3.5, 17, 17), const QColor& c = blue) {
    p.setPen(pen(c.darker(160), 1));
    p.setBrush(c);
    p.drawRoundedRect(r, 1.5, 1.5);
    p.setBrush(paper);
    p.drawRect(QRectF(r.left() + 3, r.top() + r.height() * 0.5, r.width() - 6, r.height() * 0.5 - 1.5));
    p.setBrush(lightGrey);
    p.drawRect(QRectF(r.left() + 4, r.top(), r.width() - 8, r.height() * 0.33));
}

// Board, sheet, then the clip, which is drawn last and rises above the board's top edge to y 2.
void clipboard(QPainter& p) {
    p.setPen(pen(brown.darker(130), 1));
    p.setBrush(QColor(190, 140, 80));
    p.drawRoundedRect(QRectF(4.5, 3.5, 15, 18), 1.5, 1.5);
    p.setBrush(paper);
    p.drawRect(QRectF(6.5, 6.5, 11, 13));
    p.setBrush(lightGrey);
    p.drawRoundedRect(QRectF(8.5, 2, 7, 3.5), 1, 1);
}

// Two crossing blades meeting at (12,10.5) and two red finger rings; the brush is cleared so the
// rings stay hollow.
void scissors(QPainter& p) {
    p.setPen(pen(grey.darker(130), 2));
    p.drawLine(QPointF(7, 3), QPointF(15, 15));
    p.drawLine(QPointF(17, 3), QPointF(9, 15));
    p.setPen(pen(red, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(7, 18), 3, 3);
    p.drawEllipse(QPointF(17, 18), 3, 3);
}

// One cubic curve arcs over the top; the clockwise form starts at the bottom left and ends at
// (18,11), the other is its mirror image about x = 12. The head is a triangle tipped downward at
// the end point plus 3, so the arrow ends pointing down.
void curvedArrow(QPainter& p, bool clockwise, const QColor& c = blue) {
    QPainterPath path;
    if (clockwise) {
        path.moveTo(5, 16);
        path.cubicTo(5, 6, 16, 4, 18, 11);
    } else {
        path.moveTo(19, 16);
        path.cubicTo(19, 6, 8, 4, 6, 11);
    }
    p.setPen(pen(c, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const QPointF end = clockwise ? QPointF(18, 13) : QPointF(6, 13);
    p.setBrush(c);
    p.setPen(pen(c, 1));
    p.drawPolygon(QPolygonF{end + QPointF(0, 3), end + QPointF(-4, -3), end + QPointF(4, -3)});
}

// Two 150-degree arcs start at 30 and 210 degrees, leaving gaps just above the right side and just
// below the left. The heads sit where the arcs start; with c (12,12) and r 7 they fall at about
// (18.06,8.5) and (5.94,15.5).
void refreshArrows(QPainter& p, QPointF c = {12, 12}, double r = 7, const QColor& col = green) {
    p.setPen(pen(col, 2.5));
    p.setBrush(Qt::NoBrush);
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.drawArc(box, 30 * 16, 150 * 16);
    p.drawArc(box, 210 * 16, 150 * 16);
    p.setBrush(col);
    p.setPen(pen(col, 1));
    const QPointF a = c + QPointF(std::cos(M_PI / 6) * r, -std::sin(M_PI / 6) * r);
    const QPointF b = c - QPointF(std::cos(M_PI / 6) * r, -std::sin(M_PI / 6) * r);
    p.drawPolygon(QPolygonF{a + QPointF(-3, -3), a + QPointF(3, -2), a + QPointF(1, 3)});
    p.drawPolygon(QPolygonF{b + QPointF(3, 3), b + QPointF(-3, 2), b + QPointF(-1, -3)});
}

// Sea disc, a meridian ellipse 0.45r wide, equator and axis lines, then two green land spots with
// no outline.
void globe(QPainter& p, QPointF c = {12, 12}, double r = 9) {
    p.setPen(pen(blue.darker(140), 1));
    p.setBrush(QColor(110, 180, 240));
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.45, r);
    p.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
    p.drawLine(c - QPointF(0, r), c + QPointF(0, r));
    p.setBrush(green);
    p.setPen(Qt::NoPen);
    p.drawEllipse(c + QPointF(-3, -3), 2.5, 2);
    p.drawEllipse(c + QPointF(3, 4), 2, 2.5);
}

// Seven-point pointer whose tip is at `at`, mapped by at + pt*s as bolt does.
void cursorArrow(QPainter& p, QPointF at = {6, 3}, double s = 1.0) {
    QPolygonF shape{{0, 0}, {0, 14}, {3.5, 10.5}, {6, 16}, {8, 15}, {5.5, 9.5}, {10, 9.5}};
    for (QPointF& pt : shape)
        pt = at + pt * s;
    p.setPen(pen(ink, 1));
    p.setBrush(paper);
    p.drawPolygon(shape);
}

// Head disc of radius 3.5 at c, and shoulders as the upper half of a 14-pixel circle whose box
// starts 4 pixels below c; with c (12,8) the body spans y 12 to 19.
void person(QPainter& p, QPointF c = {12, 8}, const QColor& col = QColor(60, 120, 200)) {
    p.setPen(pen(col.darker(150), 1));
    p.setBrush(QColor(245, 205, 170));
    p.drawEllipse(c, 3.5, 3.5);
    p.setBrush(col);
    p.drawChord(QRectF(c.x() - 7, c.y() + 4, 14, 14), 0, 180 * 16);
}

// The navigation and editing pictures of the data set: a rounded square with a symbol.
void squareBase(QPainter& p, const QColor& c = blue) {
    // The square is 19 pixels from 2.5; the symbols drawn over it use paper colour so they read on
    // any base colour.
    p.setPen(pen(c.darker(150), 1));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 4, 4);
}

// Solid triangle 7 wide over y 7..17 whose left edge is at x; right picks its direction. The first
// picture draws the bar at 7.5 then a left triangle from 9, the last one a right triangle from 8
// and a bar at 16.5.
void triangle(QPainter& p, bool right, double x, const QColor& c = paper) {
    QPolygonF t = right ? QPolygonF{{x, 7}, {x + 7, 12}, {x, 17}} : QPolygonF{{x + 7, 7}, {x, 12}, {x + 7, 17}};
    p.setPen(pen(c, 1));
    p.setBrush(c);
    p.drawPolygon(t);
}

// Vertical stroke over the same y range as triangle, 2.2 pixels wide.
void bar(QPainter& p, double x, const QColor& c = paper) {
    p.setPen(pen(c, 2.2));
    p.drawLine(QPointF(x, 7), QPointF(x, 17));
}

void alignLines(QPainter& p, int mode) {
    // 0 left, 1 centre, 2 right, 3 justify
    p.setPen(pen(ink, 1.6));
    const double widths[] = {18, 12, 16, 10, 18};
    for (int i = 0; i < 5; ++i) {
        const double w = mode == 3 ? 18 : widths[i];
        double left = 3;
        // Centred lines sit on x 12 and right ones end at 21: in mode 1 the 12-wide second line
        // runs from 6 to 18.
        if (mode == 1)
            left = 12 - w / 2;
        if (mode == 2)
            left = 21 - w;
        const double y = 4 + i * 4;
        p.drawLine(QPointF(left, y), QPointF(left + w, y));
    }
}

// A cell of a table with some of its borders drawn strong: the border pictures.
void borders(QPainter& p, const QString& which) {
    // A 2 by 2 cell outline is drawn with dotted guide lines, then borders are strengthened by
    // exact name match.
    const QRectF r(3.5, 3.5, 17, 17);
    p.setPen(QPen(lightGrey, 1, Qt::DotLine));
    p.setBrush(paper);
    p.drawRect(r);
    p.drawLine(QPointF(12, r.top()), QPointF(12, r.bottom()));
    p.drawLine(QPointF(r.left(), 12), QPointF(r.right(), 12));
    p.setPen(pen(ink, 2));
    const auto has = [&](const char* w) { return which == QLatin1String(w); };
    // ALL turns on both OUTSIDE and INSIDE; OUTSIDE draws the four edges, INSIDE both middle
    // lines. Any other single name draws only its own line, NONE adds a small red cross at the
    // lower right, and an unknown name leaves just the dotted guide.
    const bool all = has("ALL"), outside = has("OUTSIDE") || all, inside = has("INSIDE") || all;
    if (outside || has("TOP"))
        p.drawLine(r.topLeft(), r.topRight());
    if (outside || has("BOTTOM"))
        p.drawLine(r.bottomLeft(), r.bottomRight());
    if (outside || has("LEFT"))
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (outside || has("RIGHT"))
        p.drawLine(r.topRight(), r.bottomRight());
    if (inside || has("INSIDE_HORIZONTAL"))
        p.drawLine(QPointF(r.left(), 12), QPointF(r.right(), 12));
    if (inside || has("INSIDE_VERTICAL"))
        p.drawLine(QPointF(12, r.top()), QPointF(12, r.bottom()));
    if (has("ASCEND_DIAGONAL"))
        p.drawLine(r.bottomLeft(), r.topRight());
    if (has("DESCEND_DIAGONAL"))
        p.drawLine(r.topLeft(), r.bottomRight());
    if (has("NONE")) {
        p.setPen(pen(red, 1.5));
        p.drawLine(QPointF(16, 16), QPointF(22, 22));
        p.drawLine(QPointF(22, 16), QPointF(16, 22));
    }
}

void tableCells(QPainter& p, int cols, int rows, int highlightCol = -1, int highlightRow = -1,
                const QColor& mark = QColor(150, 200, 250)) {
    // The highlighted column or row is filled first, then the frame and dividers are drawn over it
    // so the fill never hides a line; -1 means no highlight.
    const QRectF r(2.5, 4.5, 19, 15);
    p.setPen(pen(ink, 1));
    p.setBrush(paper);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    if (highlightCol >= 0)
        p.drawRect(QRectF(r.left() + r.width() * highlightCol / cols, r.top(), r.width() / cols, r.height()));
    if (highlightRow >= 0)
        p.drawRect(QRectF(r.left(), r.top() + r.height() * highlightRow / rows, r.width(), r.height() / rows));
    p.setPen(pen(ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    for (int i = 1; i < cols; ++i) {
        const double x = r.left() + r.width() * i / cols;
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    for (int j = 1; j < rows; ++j) {
        const double y = r.top() + r.height() * j / rows;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

// Draws another picture shrunk about `at`: the transform translates then scales, so a drawing's
// point (x,y) lands at at + scale*(x,y). A gear at its default centre (12,12), scale 0.55 and at
// (11,10) ends up centred at (17.6,16.6), the lower right. save and restore undo the transform.
void badge(QPainter& p, const std::function<void(QPainter&)>& draw, double scale = 0.55, QPointF at = {11, 11}) {
    p.save();
    p.translate(at);
    p.scale(scale, scale);
    draw(p);
    p.restore();
}

// A default page with four short coloured lines at fixed places, the third indented, as the base
// the SQL script pictures share.
void sqlSheet(QPainter& p, const QColor& c = blue) {
    page(p);
    p.setPen(pen(c, 1.3));
    p.drawLine(QPointF(7, 8), QPointF(15, 8));
    p.drawLine(QPointF(7, 11), QPointF(13, 11));
    p.drawLine(QPointF(9, 14), QPointF(16, 14));
    p.drawLine(QPointF(7, 17), QPointF(12, 17));
}

// A page with grey text in the middle; a blue band at the top marks a header and one near the
// bottom a footer, each flag chosen on its own.
void headerFooter(QPainter& p, bool header, bool footer) {
    page(p, QRectF(4.5, 2.5, 15, 19));
    textLines(p, QRectF(7, 9, 10, 8), 3, lightGrey);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    if (header)
        p.drawRect(QRectF(6, 4, 10, 2.5));
    if (footer)
        p.drawRect(QRectF(6, 18, 12, 2.5));
}

// ---- the pictures --------------------------------------------------------------------------

std::map<QString, Draw> pictures() {
    // Maps each resource name to its drawing. std::map keys are unique, so assigning a name twice
    // replaces the first lambda and lowers the count main checks. Only the border and file-format
    // drawings capture anything, and they copy it.
    std::map<QString, Draw> m;
    // Filters and mail ticks of the contact window.
    m["CVY_FILTER_DELETE"] = [](QPainter& p) { funnel(p); cross(p, {17, 17}, 0.6); };
    // The pencil's point at (11,22) puts it over the funnel's stem, rising to the right.
    m["CVY_FILTER_EDIT"] = [](QPainter& p) { funnel(p); pencil(p, {11, 22}, 13); };
    m["CVY_FILTER_TICK"] = [](QPainter& p) { funnel(p); tick(p, {17, 17}, 0.65); };
    // A smaller funnel leaves room for two half-size ticks stacked at the lower right.
    m["CVY_FILTER_TICK_ALL"] = [](QPainter& p) {
        funnel(p, QRectF(2, 2, 13, 13));
        tick(p, {15, 15}, 0.5);
        tick(p, {18, 19}, 0.5);
    };
    m["CVY_LABELS_EDIT"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(paper);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(2.5, 2.5 + i * 6, 12, 4.5), 1.5, 1.5);
        pencil(p, {12, 22}, 13);
    };
    m["CVY_MAIL_TICK"] = [](QPainter& p) { envelope(p); tick(p, {16, 16}, 0.6); };
    m["CVY_MAIL_TICK_ALL"] = [](QPainter& p) {
        envelope(p, QRectF(1.5, 3.5, 15, 9));
        envelope(p, QRectF(5.5, 9.5, 15, 9));
        tick(p, {18, 18}, 0.55);
    };
    // Common commands.
    m["CO1_ABOUT"] = [](QPainter& p) { circleSign(p, blue, "i"); };
    m["CO1_ARROW_GREEN_LEFT"] = [](QPainter& p) { bigArrow(p, false); };
    m["CO1_ARROW_GREEN_RIGHT"] = [](QPainter& p) { bigArrow(p, true); };
    m["CO1_BINOCULARS"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(QColor(60, 60, 70));
        p.drawRoundedRect(QRectF(3, 6, 7, 12), 2, 2);
        p.drawRoundedRect(QRectF(14, 6, 7, 12), 2, 2);
        p.drawRect(QRectF(9, 9, 6, 4));
        p.setBrush(lightBlue);
        p.drawEllipse(QPointF(6.5, 17), 3, 3);
        p.drawEllipse(QPointF(17.5, 17), 3, 3);
    };
    // Broom: brown handle, a yellow four-sided head, then two bristle strokes over the head.
    m["CO1_CLEANUP"] = [](QPainter& p) {
        p.setPen(pen(brown, 2.5));
        p.drawLine(QPointF(18, 2), QPointF(11, 13));
        p.setPen(pen(QColor(170, 130, 40), 1));
        p.setBrush(yellow);
        p.drawPolygon(QPolygonF{{8, 11}, {14, 15}, {10, 22}, {2, 18}});
        p.setPen(pen(QColor(170, 130, 40), 1));
        p.drawLine(QPointF(5, 19), QPointF(9, 14));
        p.drawLine(QPointF(8, 21), QPointF(11, 15));
    };
    m["CO1_DETAILS"] = [](QPainter& p) {
        for (int i = 0; i < 4; ++i) {
            p.setPen(pen(blue, 1));
            p.setBrush(lightBlue);
            p.drawRect(QRectF(3, 4 + i * 4.5, 3, 3));
            p.setPen(pen(ink, 1.4));
            p.drawLine(QPointF(8, 5.5 + i * 4.5), QPointF(21, 5.5 + i * 4.5));
        }
    };
    m["CO1_EDIT"] = [](QPainter& p) { page(p); textLines(p, QRectF(7, 8, 8, 9), 3); pencil(p, {8, 22}, 16); };
    // A door: dark frame, a lighter open leaf, and a red arrow leaving to the right.
    m["CO1_EXIT"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(brown);
        p.drawRect(QRectF(4.5, 2.5, 10, 19));
        p.setBrush(QColor(230, 200, 160));
        p.drawPolygon(QPolygonF{{4.5, 2.5}, {11, 5}, {11, 23}, {4.5, 21.5}});
        arrow(p, {12, 12}, {22, 12}, red, 2.5);
    };
    // Export and import mirror each other: the page sits at the left or right and the arrow leaves
    // it or enters it.
    m["CO1_EXPORT"] = [](QPainter& p) { page(p, QRectF(2.5, 2.5, 12, 18)); arrow(p, {10, 13}, {22, 13}); };
    m["CO1_FAX"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(paper);
        p.drawRect(QRectF(9.5, 2.5, 10, 9));
        textLines(p, QRectF(11, 5, 7, 5), 2);
        p.setPen(pen(ink, 1));
        p.setBrush(lightGrey);
        p.drawRoundedRect(QRectF(2.5, 10.5, 19, 10), 2, 2);
        p.setBrush(QColor(70, 70, 80));
        p.drawRoundedRect(QRectF(3.5, 5.5, 5, 14), 2, 2);
        p.setBrush(green);
        p.drawRect(QRectF(12, 14, 6, 2));
    };
    m["CO1_HELP"] = [](QPainter& p) { circleSign(p, QColor(40, 130, 210), "?"); };
    m["CO1_IMPORT"] = [](QPainter& p) { page(p, QRectF(9.5, 2.5, 12, 18)); arrow(p, {1, 13}, {14, 13}); };
    m["CO1_NOTEPAD"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(QColor(255, 250, 190));
        p.drawRect(QRectF(4.5, 4.5, 15, 17));
        textLines(p, QRectF(7, 9, 10, 10), 4, lightBlue);
        p.setPen(pen(grey, 1.5));
        for (int x = 7; x <= 17; x += 3)
            p.drawLine(QPointF(x, 2.5), QPointF(x, 6));
    };
    m["CO1_PREFERENCES"] = [](QPainter& p) {
        p.setPen(pen(ink, 1.5));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(3, 6 + i * 6), QPointF(21, 6 + i * 6));
        p.setBrush(orange);
        p.setPen(pen(ink, 1));
        const double xs[] = {8, 16, 11};
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(xs[i] - 2, 3.5 + i * 6, 4, 5), 1, 1);
    };
    m["CO1_PRINT_SETUP"] = [](QPainter& p) { printer(p); badge(p, [](QPainter& q) { gear(q); }, 0.55, {11, 10}); };
    m["CO1_PROPERTIES"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(paper);
        p.drawRect(QRectF(2.5, 3.5, 19, 17));
        p.setBrush(blue);
        p.drawRect(QRectF(2.5, 3.5, 19, 3.5));
        p.setBrush(lightGrey);
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(5, 9.5 + i * 3.5, 5, 2));
        textLines(p, QRectF(12, 10.5, 7, 7), 3);
    };
    m["CO1_RENAME"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(paper);
        p.drawRect(QRectF(1.5, 7.5, 21, 9));
        p.setPen(Qt::NoPen);
        p.setBrush(lightBlue);
        p.drawRect(QRectF(3, 9, 10, 6));
        p.setPen(pen(ink, 1.4));
        p.drawLine(QPointF(15, 5), QPointF(15, 19));
        p.drawLine(QPointF(13, 5), QPointF(17, 5));
        p.drawLine(QPointF(13, 19), QPointF(17, 19));
    };
    // The light blue disk is drawn first so the front disk overlaps its lower right.
    m["CO1_SAVE_ALL"] = [](QPainter& p) {
        floppy(p, QRectF(1.5, 1.5, 13, 13), lightBlue);
        floppy(p, QRectF(8.5, 8.5, 13, 13));
    };
    m["CO1_SELECT"] = [](QPainter& p) { cursorArrow(p, {7, 3}); };
    m["CO1_TIMER"] = [](QPainter& p) {
        clock(p, {12, 13}, 8.5);
        p.setPen(pen(ink, 2));
        p.drawLine(QPointF(10, 2.5), QPointF(14, 2.5));
    };
    // A wand with a paper-coloured tip, then a star of ten points every pi/5 from straight up,
    // alternating radius 5 and 2.2 round (17,7).
    m["CO1_WIZARD"] = [](QPainter& p) {
        p.setPen(pen(ink, 3));
        p.drawLine(QPointF(4, 20), QPointF(15, 9));
        p.setPen(pen(paper, 2));
        p.drawLine(QPointF(13, 11), QPointF(15, 9));
        p.setPen(pen(yellow.darker(120), 1));
        p.setBrush(yellow);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double r = (i % 2) ? 2.2 : 5;
            star << QPointF(17 + std::cos(a) * r, 7 + std::sin(a) * r);
        }
        p.drawPolygon(star);
    };
    m["CO2_CLOSE_FILE"] = [](QPainter& p) { page(p); cross(p, {15, 16}, 0.6); };
    m["CO2_KEY"] = [](QPainter& p) { key(p); };
    m["CO2_LIGHTNING_BOLT"] = [](QPainter& p) { bolt(p); };
    m["CO2_MAIL_BOX"] = [](QPainter& p) {
        p.setPen(pen(grey.darker(150), 1));
        p.setBrush(brown);
        p.drawRect(QRectF(11, 15, 2.5, 8));
        p.setBrush(blue);
        QPainterPath box;
        box.moveTo(3.5, 15.5);
        box.lineTo(3.5, 9);
        // arcTo starting at 180 degrees with a sweep of -180 runs from the circle's left point
        // over its top to (12.5,9); the path then goes on to the top right at (20.5,4.5).
        box.arcTo(QRectF(3.5, 4.5, 9, 9), 180, -180);
        box.lineTo(20.5, 4.5);
        box.lineTo(20.5, 15.5);
        box.closeSubpath();
        p.drawPath(box);
        p.setPen(pen(red, 1.8));
        p.drawLine(QPointF(17, 4.5), QPointF(17, 1.5));
        p.drawLine(QPointF(17, 1.5), QPointF(21, 1.5));
    };
    m["CO2_PROPERTIES"] = [](QPainter& p) { gear(p, {12, 12}, 9, grey); };
    m["CO2_RULER"] = [](QPainter& p) { ruler(p); };
    m["CO2_SAVE_AS"] = [](QPainter& p) { floppy(p, QRectF(2.5, 2.5, 15, 15)); pencil(p, {11, 22}, 13); };
    m["CO2_SELECT_ALL"] = [](QPainter& p) {
        p.setPen(QPen(ink, 1, Qt::DashLine));
        p.setBrush(QColor(200, 225, 250));
        p.drawRect(QRectF(2.5, 2.5, 19, 19));
        textLines(p, QRectF(5, 7, 14, 10), 4, blue);
    };
    m["CO2_TELEPHONE"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(red);
        p.drawRoundedRect(QRectF(3.5, 10.5, 17, 10), 3, 3);
        p.drawRoundedRect(QRectF(2.5, 4.5, 19, 5), 2.5, 2.5);
        p.setBrush(paper);
        p.drawEllipse(QPointF(12, 15.5), 3, 3);
    };
    m["CO2_TICK"] = [](QPainter& p) { tick(p, {12, 13}, 1.3); };
    m["CO2_WHATS_THIS"] = [](QPainter& p) {
        cursorArrow(p, {2, 3}, 0.9);
        letter(p, "?", blue, true, false, QRectF(11, 2, 13, 18), 16);
    };
    // Clipboard and documents.
    m["COM_COPY_CLIPBOARD"] = [](QPainter& p) {
        // The back page is tinted so the front copy, drawn after it, reads as the newer one.
        page(p, QRectF(2.5, 2.5, 11, 14), QColor(230, 236, 248));
        page(p, QRectF(9.5, 7.5, 11, 14));
        textLines(p, QRectF(11.5, 12, 6, 6), 3);
    };
    m["COM_CUT_CLIPBOARD"] = [](QPainter& p) { scissors(p); };
    m["COM_DELETE_X"] = [](QPainter& p) { cross(p, {12, 12}, 1.3); };
    m["COM_MAIL"] = [](QPainter& p) { envelope(p); };
    m["COM_NEW_DOCUMENT"] = [](QPainter& p) {
        page(p);
        p.setPen(pen(yellow.darker(130), 1));
        p.setBrush(yellow);
        p.drawEllipse(QPointF(18, 6), 3.5, 3.5);
    };
    m["COM_OPEN_DOCUMENT"] = [](QPainter& p) { folder(p, true); };
    m["COM_PASTE_CLIPBOARD"] = [](QPainter& p) {
        clipboard(p);
        page(p, QRectF(10.5, 9.5, 11, 13));
    };
    m["COM_PRINT"] = [](QPainter& p) { printer(p); };
    m["COM_PRINT_PREVIEW"] = [](QPainter& p) {
        page(p, QRectF(2.5, 2.5, 14, 19));
        textLines(p, QRectF(5, 7, 9, 10), 4);
        magnifier(p, {14, 13}, 4.5);
    };
    m["COM_PROPERTIES_DOC"] = [](QPainter& p) { page(p); badge(p, [](QPainter& q) { gear(q); }, 0.6, {9, 9}); };
    m["COM_REDO_SQUARE"] = [](QPainter& p) { curvedArrow(p, true); };
    // A small refresh ring of radius 5 sits just below the page's centre.
    m["COM_REFRESH_DOC"] = [](QPainter& p) { page(p); refreshArrows(p, {12, 13}, 5); };
    m["COM_SAVE"] = [](QPainter& p) { floppy(p); };
    m["COM_SEARCH"] = [](QPainter& p) { magnifier(p, {10, 10}, 6.5); };
    m["COM_UNDO_SQUARE"] = [](QPainter& p) { curvedArrow(p, false); };
    // Databases and data sets.
    m["DB1_CANCEL_SQUARE"] = [](QPainter& p) { squareBase(p, red); cross(p, {12, 12}, 0.8, paper); };
    m["DB1_DB"] = [](QPainter& p) { cylinder(p); };
    m["DB1_DB_DROP"] = [](QPainter& p) { cylinder(p); cross(p, {16, 17}, 0.6); };
    // The cylinder is narrowed and moved left so the bolt, scaled to 0.7 and shifted 9 right, fits
    // at the right.
    m["DB1_DB_SQL_EXECUTE"] = [](QPainter& p) {
        cylinder(p, QRectF(2, 6, 12, 15));
        bolt(p, {9, 0}, 0.7);
    };
    m["DB1_DB_SQL_PROCEDURE"] = [](QPainter& p) {
        cylinder(p, QRectF(2, 6, 12, 15));
        badge(p, [](QPainter& q) { gear(q, {12, 12}, 9, orange); }, 0.55, {10, 0});
    };
    m["DB1_DELETE_SQUARE"] = [](QPainter& p) { squareBase(p); minus(p, {12, 12}, 1.0, paper); };
    m["DB1_EDIT_SQUARE"] = [](QPainter& p) {
        squareBase(p);
        p.setPen(pen(paper, 2.5));
        p.drawLine(QPointF(7, 17), QPointF(16, 8));
        p.setPen(pen(paper, 1.5));
        p.drawLine(QPointF(6, 18), QPointF(7.5, 18));
    };
    // The grid is drawn first and the funnel after, so the funnel covers the grid's lower right.
    m["DB1_FILTER"] = [](QPainter& p) { grid(p, QRectF(1.5, 1.5, 14, 12), 2, 3); funnel(p, QRectF(9, 9, 13, 13)); };
    m["DB1_FIRST_SQUARE"] = [](QPainter& p) { squareBase(p); bar(p, 7.5); triangle(p, false, 9); };
    m["DB1_INSERT_SQUARE"] = [](QPainter& p) { squareBase(p); plus(p, {12, 12}, 1.0, paper); };
    m["DB1_LAST_SQUARE"] = [](QPainter& p) { squareBase(p); triangle(p, true, 8); bar(p, 16.5); };
    m["DB1_NEXT_SQUARE"] = [](QPainter& p) { squareBase(p); triangle(p, true, 9.5); };
    m["DB1_POST_SQUARE"] = [](QPainter& p) { squareBase(p, green); tick(p, {12, 12.5}, 0.8, paper); };
    m["DB1_PREVIOUS_SQUARE"] = [](QPainter& p) { squareBase(p); triangle(p, false, 7.5); };
    m["DB1_REFRESH_SQUARE"] = [](QPainter& p) { squareBase(p); refreshArrows(p, {12, 12}, 5, paper); };
    // Scales the undo arrow to 70% about the centre: translate to (12,12), scale, translate back,
    // so (x,y) lands at 12 + 0.7*(x-12). The arrow's start (19,16) becomes (16.9,14.8).
    m["DB1_ROLL_BACK_SQUARE"] = [](QPainter& p) {
        squareBase(p, orange);
        p.save();
        p.translate(12, 12);
        p.scale(0.7, 0.7);
        p.translate(-12, -12);
        curvedArrow(p, false, paper);
        p.restore();
    };
    m["DB1_SQL_SCRIPT_NEW"] = [](QPainter& p) {
        sqlSheet(p);
        p.setPen(pen(yellow.darker(130), 1));
        p.setBrush(yellow);
        p.drawEllipse(QPointF(18, 5), 3.5, 3.5);
    };
    m["DB1_SQL_SCRIPT_OPEN"] = [](QPainter& p) {
        folder(p, true);
        p.setPen(pen(blue, 1.3));
        p.drawLine(QPointF(8, 14.5), QPointF(17, 14.5));
        p.drawLine(QPointF(7, 17), QPointF(14, 17));
    };
    // A 10-pixel disk over the sheet's lower right.
    m["DB1_SQL_SCRIPT_SAVE"] = [](QPainter& p) { sqlSheet(p); floppy(p, QRectF(12.5, 12.5, 10, 10)); };
    m["DB1_TABLE_B"] = [](QPainter& p) { grid(p, QRectF(2.5, 3.5, 19, 17), 3, 4); };
    m["DB1_USER_DROP"] = [](QPainter& p) { person(p, {10, 7}); cross(p, {18, 18}, 0.55); };
    m["DB1_USER_PROPERTIES"] = [](QPainter& p) {
        person(p, {10, 7});
        badge(p, [](QPainter& q) { gear(q); }, 0.5, {12, 12});
    };
    // Start, pause and stop share a narrowed cylinder at the left and put their play triangle,
    // pause bars or stop square in the freed right side.
    m["DB2_DB_PAUSE"] = [](QPainter& p) {
        cylinder(p, QRectF(2, 4, 12, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(orange);
        p.drawRect(QRectF(15, 10, 2.8, 10));
        p.drawRect(QRectF(19.5, 10, 2.8, 10));
    };
    m["DB2_DB_START"] = [](QPainter& p) {
        cylinder(p, QRectF(2, 4, 12, 16));
        p.setPen(pen(green.darker(130), 1));
        p.setBrush(green);
        p.drawPolygon(QPolygonF{{14, 9}, {23, 15}, {14, 21}});
    };
    m["DB2_DB_STOP"] = [](QPainter& p) {
        cylinder(p, QRectF(2, 4, 12, 16));
        p.setPen(pen(red.darker(130), 1));
        p.setBrush(red);
        p.drawRect(QRectF(14.5, 10.5, 8, 8));
    };
    m["DB2_EXPORT_DATA"] = [](QPainter& p) { cylinder(p, QRectF(2, 4, 11, 16)); arrow(p, {11, 12}, {22, 12}); };
    // Column 1 is marked green and the plus badge sits at the lower right.
    m["DB2_FIELD_INSERT"] = [](QPainter& p) { tableCells(p, 3, 3, 1, -1, QColor(170, 230, 170)); plus(p, {18, 18}, 0.55); };
    m["DB2_GENERATOR"] = [](QPainter& p) {
        gear(p, {9, 10}, 7, grey);
        p.setPen(pen(blue, 1));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(10);
        p.setFont(f);
        p.drawText(QRectF(11, 12, 13, 12), Qt::AlignCenter, "123");
    };
    m["DB2_IMPORT_DATA"] = [](QPainter& p) { cylinder(p, QRectF(11, 4, 11, 16)); arrow(p, {1, 12}, {13, 12}); };
    // Images and views.
    m["IMA_RULER"] = [](QPainter& p) { ruler(p, true); };
    m["IMA_TEXT"] = [](QPainter& p) { letter(p, "T", ink, true, false, QRectF(0, 0, 24, 24), 20); };
    m["IMA_ZOOM"] = [](QPainter& p) { magnifier(p, {10, 10}, 6.5); plus(p, {10, 10}, 0.6, blue); };
    m["IMA_ZOOM_DOCUMENT"] = [](QPainter& p) { page(p, QRectF(2.5, 2.5, 13, 18)); magnifier(p, {14, 13}, 4.5); };
    m["IMA_ZOOM_EXTENTS"] = [](QPainter& p) {
        p.setPen(pen(blue, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(5.5, 5.5, 13, 13));
        arrow(p, {8, 8}, {2.5, 2.5}, ink, 1.5);
        arrow(p, {16, 16}, {21.5, 21.5}, ink, 1.5);
        arrow(p, {16, 8}, {21.5, 2.5}, ink, 1.5);
        arrow(p, {8, 16}, {2.5, 21.5}, ink, 1.5);
    };
    m["IMA_ZOOM_HORIZONTAL"] = [](QPainter& p) {
        magnifier(p, {12, 9}, 5.5);
        arrow(p, {9, 21}, {2, 21}, blue, 1.8);
        arrow(p, {15, 21}, {22, 21}, blue, 1.8);
    };
    m["IMA_ZOOM_VERTICAL"] = [](QPainter& p) {
        magnifier(p, {9, 10}, 5.5);
        arrow(p, {20, 9}, {20, 2}, blue, 1.8);
        arrow(p, {20, 15}, {20, 22}, blue, 1.8);
    };
    // Mobile and mail.
    m["MOB_CALL_EMAIL"] = [](QPainter& p) { envelope(p, QRectF(1.5, 9.5, 15, 11)); handset(p, {16, 8}, 0.65); };
    m["MOB_CALL_SMS"] = [](QPainter& p) {
        mobile(p, QRectF(2.5, 2.5, 9, 19));
        p.setPen(pen(ink, 1));
        p.setBrush(QColor(250, 250, 180));
        p.drawRoundedRect(QRectF(12.5, 4.5, 10, 7), 2, 2);
        p.drawLine(QPointF(14, 11.5), QPointF(13, 14));
    };
    m["MOB_EMAIL_DELETE"] = [](QPainter& p) { envelope(p, QRectF(1.5, 4.5, 17, 12)); cross(p, {18, 18}, 0.55); };
    m["MOB_EMAIL_EDIT"] = [](QPainter& p) { envelope(p, QRectF(1.5, 3.5, 17, 12)); pencil(p, {11, 23}, 13); };
    // Each envelope is shifted 2 right and 6 down from the one before, so they cascade.
    m["MOB_EMAIL_LIST"] = [](QPainter& p) {
        for (int i = 0; i < 3; ++i)
            envelope(p, QRectF(2.5 + i * 2, 2.5 + i * 6, 15, 7));
    };
    m["MOB_EMAIL_NEW"] = [](QPainter& p) { envelope(p, QRectF(1.5, 4.5, 17, 12)); plus(p, {18, 18}, 0.55); };
    m["MOB_EMAIL_SEND"] = [](QPainter& p) {
        envelope(p, QRectF(6.5, 4.5, 16, 11));
        p.setPen(pen(blue, 1.5));
        p.drawLine(QPointF(1, 8), QPointF(5, 8));
        p.drawLine(QPointF(2, 11), QPointF(5, 11));
        p.drawLine(QPointF(1, 14), QPointF(5, 14));
        arrow(p, {10, 20}, {21, 20}, green, 2);
    };
    // Eight dots every 45 degrees on a circle of radius 7.5, each lighter than the one before:
    // lighter(100 + 12i) runs from unchanged at i = 0 to lighter(184) at i = 7, a fading spinner
    // tail.
    m["MOB_LOADING"] = [](QPainter& p) {
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            QColor c = blue;
            c.setAlpha(255);
            p.setPen(Qt::NoPen);
            p.setBrush(c.lighter(100 + i * 12));
            p.drawEllipse(QPointF(12 + std::cos(a) * 7.5, 12 + std::sin(a) * 7.5), 2.2, 2.2);
        }
    };
    m["MOB_SMS_DELETE"] = [](QPainter& p) { mobile(p); cross(p, {17, 18}, 0.55); };
    m["MOB_SMS_EDIT"] = [](QPainter& p) { mobile(p, QRectF(4.5, 2.5, 9, 19)); pencil(p, {11, 23}, 13); };
    m["MOB_SMS_MESSAGE_LIST"] = [](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            p.setPen(pen(ink, 1));
            p.setBrush(QColor(250, 250, 180));
            p.drawRoundedRect(QRectF(3.5, 2.5 + i * 6.5, 17, 5), 2, 2);
            p.setPen(pen(grey, 1));
            p.drawLine(QPointF(6, 5 + i * 6.5), QPointF(17, 5 + i * 6.5));
        }
    };
    m["MOB_SMS_NEW"] = [](QPainter& p) { mobile(p); plus(p, {17, 18}, 0.55); };
    // The phone is moved left so the arrow leaves it to the right.
    m["MOB_SMS_SEND"] = [](QPainter& p) { mobile(p, QRectF(2.5, 2.5, 9, 19)); arrow(p, {12, 12}, {22, 12}, green, 2.5); };
    m["MOB_TELEPHONE"] = [](QPainter& p) { handset(p, {12, 12}, 1.0, QColor(50, 50, 60)); };
    m["MOB_WEB_BROWSER"] = [](QPainter& p) { globe(p); };
    // Network transfers.
    m["NE1_DOWNLOAD_ASCII"] = [](QPainter& p) {
        page(p, QRectF(2.5, 2.5, 13, 18));
        textLines(p, QRectF(5, 8, 8, 9), 4);
        arrow(p, {19, 3}, {19, 21}, green, 2.5);
    };
    m["NE1_UPLOAD_ASCII"] = [](QPainter& p) {
        page(p, QRectF(2.5, 2.5, 13, 18));
        textLines(p, QRectF(5, 8, 8, 9), 4);
        arrow(p, {19, 21}, {19, 3}, blue, 2.5);
    };
    // Word processing.
    m["WPR_ADD_COLUMN"] = [](QPainter& p) { tableCells(p, 3, 3, 2, -1, QColor(170, 230, 170)); plus(p, {18, 18}, 0.5); };
    m["WPR_ADD_ROW"] = [](QPainter& p) { tableCells(p, 3, 3, -1, 2, QColor(170, 230, 170)); plus(p, {18, 18}, 0.5); };
    m["WPR_ALIGN_CENTRE"] = [](QPainter& p) { alignLines(p, 1); };
    m["WPR_ALIGN_JUSTIFY"] = [](QPainter& p) { alignLines(p, 3); };
    m["WPR_ALIGN_LEFT"] = [](QPainter& p) { alignLines(p, 0); };
    m["WPR_ALIGN_RIGHT"] = [](QPainter& p) { alignLines(p, 2); };
    m["WPR_BOLD_BLUE_A"] = [](QPainter& p) { letter(p, "A", blue, true, false); };
    // Each lambda copies its own QString w, so the name outlives the loop. The keys are
    // WPR_BORDER_ followed by the border name, matching the manifest.
    for (const char* which : {"ALL", "ASCEND_DIAGONAL", "BOTTOM", "DESCEND_DIAGONAL", "INSIDE", "INSIDE_HORIZONTAL",
                              "INSIDE_VERTICAL", "LEFT", "NONE", "OUTSIDE", "RIGHT", "TOP"}) {
        const QString w = QString::fromLatin1(which);
        m["WPR_BORDER_" + w] = [w](QPainter& p) { borders(p, w); };
    }
    m["WPR_BULLETS"] = [](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawEllipse(QPointF(5, 6 + i * 6), 2, 2);
            p.setPen(pen(ink, 1.5));
            p.drawLine(QPointF(9, 6 + i * 6), QPointF(21, 6 + i * 6));
        }
    };
    m["WPR_CHANGE_LOWERCASE"] = [](QPainter& p) {
        letter(p, "A", grey, false, false, QRectF(0, 0, 13, 24), 16);
        letter(p, "a", blue, true, false, QRectF(10, 2, 14, 24), 16);
        arrow(p, {6, 21}, {18, 21}, green, 1.5);
    };
    m["WPR_CHANGE_UPPERCASE"] = [](QPainter& p) {
        letter(p, "a", grey, false, false, QRectF(0, 2, 13, 24), 16);
        letter(p, "A", blue, true, false, QRectF(10, 0, 14, 24), 16);
        arrow(p, {6, 21}, {18, 21}, green, 1.5);
    };
    m["WPR_COLUMNS"] = [](QPainter& p) {
        page(p, QRectF(2.5, 2.5, 19, 19));
        textLines(p, QRectF(5, 7, 6, 12), 5, ink, 2.8);
        textLines(p, QRectF(13, 7, 6, 12), 5, ink, 2.8);
    };
    // The first and last lines start at x 3 and the middle three at x 11; the triangle points left
    // here and right in the increase picture.
    m["WPR_DECREASE_INDENT"] = [](QPainter& p) {
        p.setPen(pen(ink, 1.5));
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(i == 0 || i == 4 ? 3 : 11, 4 + i * 4), QPointF(21, 4 + i * 4));
        p.setPen(pen(blue, 1));
        p.setBrush(blue);
        p.drawPolygon(QPolygonF{{9, 9}, {3, 12}, {9, 15}});
    };
    m["WPR_DELETE_COLUMN"] = [](QPainter& p) { tableCells(p, 3, 3, 1, -1, QColor(250, 190, 190)); cross(p, {18, 18}, 0.5); };
    m["WPR_DELETE_ROW"] = [](QPainter& p) { tableCells(p, 3, 3, -1, 1, QColor(250, 190, 190)); cross(p, {18, 18}, 0.5); };
    m["WPR_DOC_MAP"] = [](QPainter& p) {
        page(p, QRectF(2.5, 2.5, 19, 19));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 225, 245));
        p.drawRect(QRectF(3, 3, 6, 18.5));
        textLines(p, QRectF(4, 6, 4, 12), 4, blue, 3.5);
        textLines(p, QRectF(11, 6, 8, 12), 5, grey, 3);
    };
    m["WPR_ENVELOPES"] = [](QPainter& p) {
        envelope(p, QRectF(1.5, 3.5, 16, 10));
        envelope(p, QRectF(6.5, 10.5, 16, 10));
    };
    m["WPR_EXPORT"] = [](QPainter& p) {
        page(p, QRectF(2.5, 2.5, 12, 18));
        textLines(p, QRectF(4.5, 8, 7, 9), 4);
        arrow(p, {11, 16}, {22, 16}, blue);
    };
    m["WPR_FIND_IN_FILES"] = [](QPainter& p) { folder(p); magnifier(p, {14, 12}, 4.5); };
    m["WPR_FIND_LAST_A"] = [](QPainter& p) { magnifier(p, {14, 9}, 5.5); arrow(p, {10, 20}, {2, 20}, green, 2); };
    m["WPR_FIND_LAST_B"] = [](QPainter& p) {
        page(p, QRectF(9.5, 2.5, 12, 18));
        arrow(p, {12, 10}, {2, 10}, green, 2);
        magnifier(p, {15, 14}, 3.5);
    };
    m["WPR_FIND_NEXT_A"] = [](QPainter& p) { magnifier(p, {9, 9}, 5.5); arrow(p, {14, 20}, {22, 20}, green, 2); };
    m["WPR_FIND_NEXT_B"] = [](QPainter& p) {
        page(p, QRectF(2.5, 2.5, 12, 18));
        arrow(p, {12, 10}, {22, 10}, green, 2);
        magnifier(p, {8, 14}, 3.5);
    };
    // The letter's box is lifted 2 pixels so the red colour bar fits beneath it at y 19.
    m["WPR_FONT_COLOUR"] = [](QPainter& p) {
        letter(p, "A", ink, true, false, QRectF(0, -2, 24, 22), 17);
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawRect(QRectF(3, 19, 18, 4));
    };
    m["WPR_FOOTER"] = [](QPainter& p) { headerFooter(p, false, true); };
    m["WPR_HEADER"] = [](QPainter& p) { headerFooter(p, true, false); };
    m["WPR_HEADER_AND_FOOTER"] = [](QPainter& p) { headerFooter(p, true, true); };
    m["WPR_IMPORT"] = [](QPainter& p) {
        page(p, QRectF(9.5, 2.5, 12, 18));
        textLines(p, QRectF(11.5, 8, 7, 9), 4);
        arrow(p, {1, 16}, {13, 16}, blue);
    };
    // Returns a drawing for a file-format picture: a smaller page with a coloured rounded tag over
    // its lower right holding the text in 7-pixel bold. text and c are captured by value, so the
    // arguments need not outlive the call.
    const auto format = [](const QString& text, const QColor& c) {
        return [text, c](QPainter& p) {
            page(p, QRectF(2.5, 1.5, 14, 15));
            p.setPen(pen(c.darker(130), 1));
            p.setBrush(c);
            p.drawRoundedRect(QRectF(5.5, 12.5, 18, 10), 2, 2);
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setBold(true);
            f.setPixelSize(7);
            p.setFont(f);
            p.setPen(paper);
            p.drawText(QRectF(5.5, 12.5, 18, 10), Qt::AlignCenter, text);
        };
    };
    // The file formats are named on the picture as their marks, the way file icons show them.
    m["WPR_IMP_EXP_HTML"] = format("htm", orange);
    m["WPR_IMP_EXP_PDF"] = format("pdf", red);
    m["WPR_IMP_EXP_RTF"] = format("rtf", blue);
    m["WPR_INCREASE_INDENT"] = [](QPainter& p) {
        p.setPen(pen(ink, 1.5));
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(i == 0 || i == 4 ? 3 : 11, 4 + i * 4), QPointF(21, 4 + i * 4));
        p.setPen(pen(blue, 1));
        p.setBrush(blue);
        p.drawPolygon(QPolygonF{{3, 9}, {9, 12}, {3, 15}});
    };
    m["WPR_INSERT_GRAPHIC"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(QColor(200, 230, 255));
        p.drawRect(QRectF(2.5, 4.5, 19, 15));
        p.setPen(pen(green.darker(130), 1));
        p.setBrush(green);
        p.drawPolygon(QPolygonF{{3, 19}, {9, 11}, {13, 16}, {16, 13}, {21, 19}});
        p.setBrush(yellow);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(17, 8.5), 2, 2);
    };
    m["WPR_INSERT_HYPERLINK"] = [](QPainter& p) {
        globe(p, {9, 9}, 6.5);
        p.setPen(pen(grey.darker(130), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(10, 15, 7, 4), 2, 2);
        p.drawRoundedRect(QRectF(15, 15, 7, 4), 2, 2);
    };
    m["WPR_INSERT_OBJECT"] = [](QPainter& p) {
        p.setPen(pen(ink, 1));
        p.setBrush(lightBlue);
        p.drawRect(QRectF(3.5, 8.5, 10, 10));
        p.setBrush(yellow);
        p.drawEllipse(QPointF(15, 9), 5.5, 5.5);
        p.setBrush(QColor(160, 220, 160));
        p.drawPolygon(QPolygonF{{14, 21.5}, {22, 21.5}, {18, 14.5}});
    };
    m["WPR_INSERT_SYMBOL"] = [](QPainter& p) { letter(p, QString(QChar(0x03A9)), purple, true, false); };
    m["WPR_INSERT_TABLE"] = [](QPainter& p) { tableCells(p, 3, 3); };
    m["WPR_ITALIC_BLUE_A"] = [](QPainter& p) { letter(p, "A", blue, false, true); };
    m["WPR_LINE_SPACING"] = [](QPainter& p) {
        p.setPen(pen(ink, 1.5));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(10, 4 + i * 5), QPointF(21, 4 + i * 5));
        arrow(p, {5, 10}, {5, 2.5}, blue, 1.5);
        arrow(p, {5, 14}, {5, 21.5}, blue, 1.5);
    };
    // Two by two cells, with the top row refilled over its divider and two arrows pointing
    // together to show the cells joining.
    m["WPR_MERGE_CELLS"] = [](QPainter& p) {
        tableCells(p, 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 200, 250));
        p.drawRect(QRectF(3, 5, 18, 7));
        arrow(p, {5, 8.5}, {11, 8.5}, blue, 1.3);
        arrow(p, {19, 8.5}, {13, 8.5}, blue, 1.3);
    };
    // Numbers 1 to 3 are drawn in 6-pixel bold, each centred in a 7 by 6 box beside its line.
    m["WPR_NUMBERING"] = [](QPainter& p) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(6);
        p.setFont(f);
        for (int i = 0; i < 3; ++i) {
            p.setPen(blue);
            p.drawText(QRectF(1, 3 + i * 6, 7, 6), Qt::AlignCenter, QString::number(i + 1));
            p.setPen(pen(ink, 1.5));
            p.drawLine(QPointF(9, 6 + i * 6), QPointF(21, 6 + i * 6));
        }
    };
    m["WPR_REPLACE_A"] = [](QPainter& p) {
        letter(p, "a", grey, false, false, QRectF(0, 0, 12, 14), 12);
        letter(p, "b", blue, true, false, QRectF(12, 10, 12, 14), 12);
        curvedArrow(p, true, green);
    };
    m["WPR_REPLACE_B"] = [](QPainter& p) {
        magnifier(p, {8, 8}, 4.5);
        arrow(p, {11, 19}, {21, 19}, green, 2);
        pencil(p, {14, 15}, 10);
    };
    m["WPR_SEARCH_B"] = [](QPainter& p) { page(p); magnifier(p, {11, 11}, 4.5); };
    m["WPR_SELECT_ALL_TEXT"] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 200, 250));
        p.drawRect(QRectF(2, 2, 20, 20));
        textLines(p, QRectF(4, 5, 16, 14), 5, ink, 3.4);
    };
    // The dashed line sits about halfway across the highlighted first column, which spans x 2.5 to
    // 12; the row picture puts it halfway down row 0, which spans y 4.5 to 12.
    m["WPR_SPLIT_COLUMN"] = [](QPainter& p) {
        tableCells(p, 2, 3, 0, -1);
        p.setPen(QPen(red, 1.5, Qt::DashLine));
        p.drawLine(QPointF(7.2, 4), QPointF(7.2, 20));
    };
    m["WPR_SPLIT_ROW"] = [](QPainter& p) {
        tableCells(p, 3, 2, -1, 0);
        p.setPen(QPen(red, 1.5, Qt::DashLine));
        p.drawLine(QPointF(2, 8.3), QPointF(22, 8.3));
    };
    m["WPR_STYLE_FORMATTING_A"] = [](QPainter& p) {
        letter(p, "A", purple, true, false, QRectF(0, 0, 14, 18), 15);
        p.setPen(pen(ink, 1.3));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(14, 6 + i * 4), QPointF(22, 6 + i * 4));
        p.setPen(pen(purple, 1.5));
        p.drawLine(QPointF(3, 20), QPointF(21, 20));
    };
    m["WPR_STYLE_FORMATTING_B"] = [](QPainter& p) {
        page(p);
        p.setPen(Qt::NoPen);
        p.setBrush(purple);
        p.drawRect(QRectF(6.5, 6, 9, 2.5));
        textLines(p, QRectF(7, 11, 8, 8), 3);
        pencil(p, {13, 23}, 11);
    };
    // Subscript and superscript differ only in where the letter and the small 2 sit vertically.
    m["WPR_SUBSCRIPT"] = [](QPainter& p) {
        letter(p, "x", ink, false, false, QRectF(0, 0, 16, 20), 17);
        letter(p, "2", blue, true, false, QRectF(13, 11, 10, 12), 10);
    };
    m["WPR_SUPERSCRIPT"] = [](QPainter& p) {
        letter(p, "x", ink, false, false, QRectF(0, 4, 16, 20), 17);
        letter(p, "2", blue, true, false, QRectF(13, 1, 10, 12), 10);
    };
    m["WPR_UNDERLINE_BLUE"] = [](QPainter& p) {
        letter(p, "U", blue, true, false, QRectF(0, -2, 24, 22), 17);
        p.setPen(pen(blue, 2));
        p.drawLine(QPointF(5, 21), QPointF(19, 21));
    };
    // The middle line runs right to x 17, turns down a clockwise half circle (arcTo from 90
    // degrees, sweep -180) to (16.5,19), and comes back left to 14; the triangle at (12,19) points
    // left as its head.
    m["WPR_WORD_WRAP_A"] = [](QPainter& p) {
        p.setPen(pen(ink, 1.5));
        p.drawLine(QPointF(3, 5), QPointF(21, 5));
        p.drawLine(QPointF(3, 19), QPointF(10, 19));
        QPainterPath path;
        path.moveTo(3, 12);
        path.lineTo(17, 12);
        path.arcTo(QRectF(13, 12, 7, 7), 90, -180);
        path.lineTo(14, 19);
        p.setPen(pen(blue, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setBrush(blue);
        p.drawPolygon(QPolygonF{{12, 19}, {15.5, 16.5}, {15.5, 21.5}});
    };
    return m;
}

// The index order the programs rely on: groups as listed, names within a group in order.
const char* const manifest[] = {
    "CVY_FILTER_DELETE", "CVY_FILTER_EDIT", "CVY_FILTER_TICK", "CVY_FILTER_TICK_ALL", "CVY_LABELS_EDIT",
    "CVY_MAIL_TICK", "CVY_MAIL_TICK_ALL",
    "CO1_ABOUT", "CO1_ARROW_GREEN_LEFT", "CO1_ARROW_GREEN_RIGHT", "CO1_BINOCULARS", "CO1_CLEANUP", "CO1_DETAILS",
    "CO1_EDIT", "CO1_EXIT", "CO1_EXPORT", "CO1_FAX", "CO1_HELP", "CO1_IMPORT", "CO1_NOTEPAD", "CO1_PREFERENCES",
    "CO1_PRINT_SETUP", "CO1_PROPERTIES", "CO1_RENAME", "CO1_SAVE_ALL", "CO1_SELECT", "CO1_TIMER", "CO1_WIZARD",
    "CO2_CLOSE_FILE", "CO2_KEY", "CO2_LIGHTNING_BOLT", "CO2_MAIL_BOX", "CO2_PROPERTIES", "CO2_RULER",
    "CO2_SAVE_AS", "CO2_SELECT_ALL", "CO2_TELEPHONE", "CO2_TICK", "CO2_WHATS_THIS",
    "COM_COPY_CLIPBOARD", "COM_CUT_CLIPBOARD", "COM_DELETE_X", "COM_MAIL", "COM_NEW_DOCUMENT",
    "COM_OPEN_DOCUMENT", "COM_PASTE_CLIPBOARD", "COM_PRINT", "COM_PRINT_PREVIEW", "COM_PROPERTIES_DOC",
    "COM_REDO_SQUARE", "COM_REFRESH_DOC", "COM_SAVE", "COM_SEARCH", "COM_UNDO_SQUARE",
    "DB1_CANCEL_SQUARE", "DB1_DB", "DB1_DB_DROP", "DB1_DB_SQL_EXECUTE", "DB1_DB_SQL_PROCEDURE",
    "DB1_DELETE_SQUARE", "DB1_EDIT_SQUARE", "DB1_FILTER", "DB1_FIRST_SQUARE", "DB1_INSERT_SQUARE",
    "DB1_LAST_SQUARE", "DB1_NEXT_SQUARE", "DB1_POST_SQUARE", "DB1_PREVIOUS_SQUARE", "DB1_REFRESH_SQUARE",
    "DB1_ROLL_BACK_SQUARE", "DB1_SQL_SCRIPT_NEW", "DB1_SQL_SCRIPT_OPEN", "DB1_SQL_SCRIPT_SAVE", "DB1_TABLE_B",
    "DB1_USER_DROP", "DB1_USER_PROPERTIES",
    "DB2_DB_PAUSE", "DB2_DB_START", "DB2_DB_STOP", "DB2_EXPORT_DATA", "DB2_FIELD_INSERT", "DB2_GENERATOR",
    "DB2_IMPORT_DATA",
    "IMA_RULER", "IMA_TEXT", "IMA_ZOOM", "IMA_ZOOM_DOCUMENT", "IMA_ZOOM_EXTENTS", "IMA_ZOOM_HORIZONTAL",
    "IMA_ZOOM_VERTICAL",
    "MOB_CALL_EMAIL", "MOB_CALL_SMS", "MOB_EMAIL_DELETE", "MOB_EMAIL_EDIT", "MOB_EMAIL_LIST", "MOB_EMAIL_NEW",
    "MOB_EMAIL_SEND", "MOB_LOADING", "MOB_SMS_DELETE", "MOB_SMS_EDIT", "MOB_SMS_MESSAGE_LIST", "MOB_SMS_NEW",
    "MOB_SMS_SEND", "MOB_TELEPHONE", "MOB_WEB_BROWSER",
    "NE1_DOWNLOAD_ASCII", "NE1_UPLOAD_ASCII",
    "WPR_ADD_COLUMN", "WPR_ADD_ROW", "WPR_ALIGN_CENTRE", "WPR_ALIGN_JUSTIFY", "WPR_ALIGN_LEFT",
    "WPR_ALIGN_RIGHT", "WPR_BOLD_BLUE_A", "WPR_BORDER_ALL", "WPR_BORDER_ASCEND_DIAGONAL", "WPR_BORDER_BOTTOM",
    "WPR_BORDER_DESCEND_DIAGONAL", "WPR_BORDER_INSIDE", "WPR_BORDER_INSIDE_HORIZONTAL",
    "WPR_BORDER_INSIDE_VERTICAL", "WPR_BORDER_LEFT", "WPR_BORDER_NONE", "WPR_BORDER_OUTSIDE",
    "WPR_BORDER_RIGHT", "WPR_BORDER_TOP", "WPR_BULLETS", "WPR_CHANGE_LOWERCASE", "WPR_CHANGE_UPPERCASE",
    "WPR_COLUMNS", "WPR_DECREASE_INDENT", "WPR_DELETE_COLUMN", "WPR_DELETE_ROW", "WPR_DOC_MAP",
    "WPR_ENVELOPES", "WPR_EXPORT", "WPR_FIND_IN_FILES", "WPR_FIND_LAST_A", "WPR_FIND_LAST_B",
    "WPR_FIND_NEXT_A", "WPR_FIND_NEXT_B", "WPR_FONT_COLOUR", "WPR_FOOTER", "WPR_HEADER",
    "WPR_HEADER_AND_FOOTER", "WPR_IMPORT", "WPR_IMP_EXP_HTML", "WPR_IMP_EXP_PDF", "WPR_IMP_EXP_RTF",
    "WPR_INCREASE_INDENT", "WPR_INSERT_GRAPHIC", "WPR_INSERT_HYPERLINK", "WPR_INSERT_OBJECT",
    "WPR_INSERT_SYMBOL", "WPR_INSERT_TABLE", "WPR_ITALIC_BLUE_A", "WPR_LINE_SPACING", "WPR_MERGE_CELLS",
    "WPR_NUMBERING", "WPR_REPLACE_A", "WPR_REPLACE_B", "WPR_SEARCH_B", "WPR_SELECT_ALL_TEXT",
    "WPR_SPLIT_COLUMN", "WPR_SPLIT_ROW", "WPR_STYLE_FORMATTING_A", "WPR_STYLE_FORMATTING_B", "WPR_SUBSCRIPT",
    "WPR_SUPERSCRIPT", "WPR_UNDERLINE_BLUE", "WPR_WORD_WRAP_A",
};

// The image lists' transparent colour. Tests compare through rgb(), which carries alpha 255,
// against pixels of RGB32 images, which read back opaque, so equality tests the colour alone.
const QColor fuchsia(255, 0, 255);

// Flattens an anti-aliased picture onto fuchsia: covered pixels keep their colour, fully
// opaque; the rest become the transparent colour.
QImage flatten(const QImage& drawn) {
    // Pixels with alpha below 110 become fuchsia; the rest keep their colour at full alpha. An
    // edge pixel covered at 50% (alpha 128) stays, one at 40% (alpha 102) drops out. main passes a
    // non-premultiplied ARGB32 copy of the canvas.
    QImage out(drawn.size(), QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            if (c.alpha() < 110) {
                out.setPixelColor(x, y, fuchsia);
                continue;
            }
            QColor solid = c;
            solid.setAlpha(255);
            // A drawn pixel must never be fuchsia itself.
            if (solid.rgb() == fuchsia.rgb())
                solid = QColor(254, 0, 254);
            out.setPixelColor(x, y, solid);
        }
    return out;
}

// Hot look: livelier colours, as if lit.
QImage hot(const QImage& normal) {
    // Each non-fuchsia pixel goes through HSV: saturation rises by 25% and value by 12% plus 0.05,
    // both capped at 1. getHsvF gives a hue of -1 for greys, which is clamped to 0 before
    // fromHsvF.
    QImage out = normal;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QColor c = out.pixelColor(x, y);
            if (c.rgb() == fuchsia.rgb())
                continue;
            float h, s, v;
            c.getHsvF(&h, &s, &v);
            // Example: ink (40,40,48) has value 48/255 = 0.188, which becomes about 0.261; its low
            // saturation stays low, so dark greys brighten without taking on a new hue.
            QColor lit = QColor::fromHsvF(h < 0 ? 0 : h, std::min(1.0f, s * 1.25f), std::min(1.0f, v * 1.12f + 0.05f));
            // A lit pixel that lands on fuchsia is moved to 254,0,254, as in flatten, so no drawn
            // pixel turns transparent.
            if (lit.rgb() == fuchsia.rgb())
                lit = QColor(254, 0, 254);
            out.setPixelColor(x, y, lit);
        }
    return out;
}

// Disabled look: a light grey picture with a white emboss below and to the right.
QImage disabled(const QImage& normal) {
    // Two passes over the normal picture: first each drawn pixel writes white one pixel down and
    // right, then each drawn pixel is written in grey at its own place. The grey pass covers the
    // white wherever the shift lands on the picture, so white remains only along the lower and
    // right edges.
    QImage out(normal.size(), QImage::Format_RGB32);
    out.fill(fuchsia);
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x)
            if (normal.pixelColor(x, y).rgb() != fuchsia.rgb() && x + 1 < out.width() && y + 1 < out.height())
                out.setPixelColor(x + 1, y + 1, QColor(255, 255, 255));
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x) {
            const QColor c = normal.pixelColor(x, y);
            if (c.rgb() == fuchsia.rgb())
                continue;
            // Luminance 0..255 maps to grey 128..218 with integer division. Example: red
            // (205,40,40) has qGray (205*11 + 40*16 + 40*5)/32 = 96, so its grey is 128 + 8640/255
            // = 161.
            const int grey = 128 + (qGray(c.rgb()) * 90) / 255;
            out.setPixelColor(x, y, QColor(grey, grey, grey));
        }
    return out;
}

} // namespace

// Needs one argument, the output folder; without it prints usage and exits with 2, and every later
// failure exits with 1. The QGuiApplication comes first because QPainter needs one to draw text
// with QFont.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: make_glyphs <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const std::map<QString, Draw> drawings = pictures();
    // The manifest's order, not the map's sorted order, decides where each picture lands.
    std::vector<QString> names(std::begin(manifest), std::end(manifest));
    // Both the manifest and the drawing map must hold exactly 171 entries; a new picture needs a
    // drawing in pictures(), a manifest entry in its group's order, and this number raised.
    if (names.size() != 171 || drawings.size() != 171) {
        QTextStream(stderr) << "expected 171 pictures, manifest " << names.size() << ", drawings " << drawings.size()
                            << "\n";
        return 1;
    }
    // mkpath also creates the output folder itself when it is missing.
    QDir().mkpath(out + "/bitmaps");
    QStringList directory;
    QStringList files;
    // The directory lists the resources by state (D, H, S, ascending), each state in the
    // manifest's order: the order the image lists take their pictures in.
    const std::pair<QChar, std::function<QImage(const QImage&)>> states[] = {
        {'D', disabled}, {'H', hot}, {'S', [](const QImage& i) { return i; }}};
    // Every normal picture is drawn and flattened once before any file is written, so all three
    // state passes derive from the same images.
    std::map<QString, QImage> normals;
    for (const QString& name : names) {
        const auto it = drawings.find(name);
        // A manifest name with no drawing stops the run before any picture is written.
        if (it == drawings.end()) {
            QTextStream(stderr) << "no drawing for " << name << "\n";
            return 1;
        }
        // Each picture gets a fresh transparent 24 by 24 canvas and its own painter, so pen,
        // brush, font and transform set by one drawing never reach the next. end() finishes
        // painting before the canvas is read.
        QImage canvas(24, 24, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        it->second(painter);
        painter.end();
        normals[name] = flatten(canvas.convertToFormat(QImage::Format_ARGB32));
    }
    // The state is the outer loop and the manifest the inner one, so files and directory hold all
    // D pictures, then H, then S. Entry i of state k sits at index 171*k + i: the S picture of
    // CO1_ABOUT, manifest entry 7, is at 349.
    for (const auto& [letter, derive] : states)
        for (const QString& name : names) {
            // The name is CVTBTN24, the state letter, an underscore and the picture name, as in
            // CVTBTN24S_CO2_TELEPHONE, the form ProgramIcon builds from its glyph.
            const QString resource = QStringLiteral("CVTBTN24") + letter + QLatin1Char('_') + name;
            const QString file = QStringLiteral("bitmaps/") + resource + QStringLiteral(".png");
            // derive runs at write time; the S state's lambda returns the flattened normal
            // unchanged. A failed save stops the run and leaves the files already written in
            // place.
            if (!derive(normals[name]).save(out + "/" + file, "PNG")) {
                QTextStream(stderr) << "cannot write " << file << "\n";
                return 1;
            }
            directory << resource;
            files << file;
        }
    {
        // directory.txt holds the resource names one per line in write order, with a final
        // newline; the braces close the file before the resource file is written.
        QFile dir(out + "/bitmaps/directory.txt");
        if (!dir.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        dir.write(directory.join(QLatin1Char('\n')).toLatin1() + "\n");
    }
    // The resource file lists directory.txt, then each picture under the /resources/BITMAP prefix
    // aliased to its resource name, in the directory's order. Paths are relative to the output
    // folder, where the resource file itself is written.
    QFile qrc(out + "/CorvaneGlyfs.qrc");
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream s(&qrc);
    s << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/resources/BITMAP\">\n";
    s << "    <file alias=\"directory.txt\">bitmaps/directory.txt</file>\n";
    // files and directory grow together in the writing loop, so index i pairs each path with its
    // alias.
    for (int i = 0; i < files.size(); ++i)
        s << "    <file alias=\"" << directory[i] << "\">" << files[i] << "</file>\n";
    s << "</qresource>\n</RCC>\n";
    return 0;
}
