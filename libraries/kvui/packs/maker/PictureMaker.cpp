// Draws the pictures of the programs' packs at build time, as pictures.txt
// lists them: a strip of cells side by side, one glyph per cell, each glyph
// drawn from lines, shapes and letters in a 16 x 16 design grid scaled to
// the cell. Masked pictures are drawn without smoothing so that the mask
// colour stays exact wherever the background shows.
//
//   kvui_picture_maker <pictures.txt> <output folder>
// writes <output folder>/<pack>/<kind>/<number>.png.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// These are the palette the glyphs draw with. All are fully opaque, so a drawn pixel replaces the
// background instead of blending with it unless antialiasing is on.
const QColor kInk(0x33, 0x33, 0x33);
const QColor kBlue(0x1e, 0x5a, 0xa8);
const QColor kGreen(0x2e, 0x8b, 0x57);
const QColor kRed(0xc0, 0x39, 0x2b);
const QColor kOrange(0xe6, 0x7e, 0x22);
const QColor kYellow(0xf1, 0xc4, 0x0f);
const QColor kPaper(0xf8, 0xf8, 0xf4);
const QColor kGrey(0x88, 0x88, 0x88);

using Glyph = std::function<void(QPainter&)>;

// Sets a solid pen in design units, so the painter's scale widens it with the cell. Square caps
// extend each line half a width past its end points, and miter joins keep corners pointed.
void Pen(QPainter& p, const QColor& colour, double width = 1.0)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

// Draws a page 10 units wide and 14 high with its top-right corner cut off, then the fold from
// (10,1) down to (10,4) and across to (13,4). The paper fill lets lines drawn on top show against
// the page.
void Doc(QPainter& p, const QColor& paper = kPaper)
{
    Pen(p, kInk);
    p.setBrush(paper);
    p.drawPolygon(QPolygonF({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}}));
    p.drawPolyline(QPolygonF({{10, 1}, {10, 4}, {13, 4}}));
}

// Draws count horizontal lines two units apart from top downward. Top 6 and count 4 give lines at
// 6, 8, 10 and 12.
void Lines(QPainter& p, double left, double right, double top, int count, const QColor& colour = kGrey)
{
    Pen(p, colour);
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + 2 * i), QPointF(right, top + 2 * i));
}

// The font's pixel size is the box height in design units, truncated to an int. The painter's
// scale then enlarges the letters with the cell: a 14-unit box in a 32-pixel cell draws 28 pixels
// high. Only the pen colour is set, and the text is centred in the box.
void Letters(QPainter& p, const QString& text, const QRectF& box, const QColor& colour, bool bold = true,
             bool italic = false, bool underline = false, bool strike = false)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(static_cast<int>(box.height()));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strike);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    Pen(p, colour, 2);
    p.drawLine(from, to);
    // d is the unit direction; the 1e-9 floor keeps a zero-length arrow from dividing by zero. n
    // is d turned a quarter turn. The head's tip lies 2 units past `to` and its base 2 units
    // short, 6 wide. An arrow from (2,8) to (12,8) gives tip (14,8) and base corners (10,11) and
    // (10,5).
    const QPointF d = (to - from) / std::max(1e-9, std::hypot((to - from).x(), (to - from).y()));
    const QPointF n(-d.y(), d.x());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({to + d * 2, to - d * 2 + n * 3, to - d * 2 - n * 3}));
}

// Draws two filled bars crossing at c, each 2r long and 2r/3 thick. With r 6, that is a 12 by 4
// bar and a 4 by 12 bar centred on c.
void Plus(QPainter& p, QPointF c, double r, const QColor& colour = kGreen)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(c.x() - r, c.y() - r / 3, 2 * r, 2 * r / 3));
    p.drawRect(QRectF(c.x() - r / 3, c.y() - r, 2 * r / 3, 2 * r));
}

// Draws two diagonals through c reaching r along each axis. The pen is r/1.5 thick, so the stroke
// grows with the cross: r 3 gives width 2.
void Cross(QPainter& p, QPointF c, double r, const QColor& colour = kRed)
{
    Pen(p, colour, r / 1.5);
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

// Draws a three by three table in r, with lines at each third. The default QColor() is invalid, so
// the middle cell is filled only when a colour is passed.
void Grid(QPainter& p, QRectF r = QRectF(1, 2, 14, 12), const QColor& cell = QColor())
{
    Pen(p, kInk);
    p.setBrush(kPaper);
    p.drawRect(r);
    if (cell.isValid()) {
        p.setBrush(cell);
        p.drawRect(QRectF(r.left() + r.width() / 3, r.top() + r.height() / 3, r.width() / 3, r.height() / 3));
    }
    for (int i = 1; i < 3; ++i) {
        p.drawLine(QPointF(r.left() + r.width() * i / 3, r.top()), QPointF(r.left() + r.width() * i / 3, r.bottom()));
        p.drawLine(QPointF(r.left(), r.top() + r.height() * i / 3), QPointF(r.right(), r.top() + r.height() * i / 3));
    }
}

// The head is a circle of diameter size/2, centred on at.x with its top at at.y. The body is the
// upper half of a circle of diameter size just below it. Qt measures chord angles in sixteenths of
// a degree, counter-clockwise from three o'clock.
void Person(QPainter& p, QPointF at, double size, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(at.x() - size / 4, at.y(), size / 2, size / 2));
    p.drawChord(QRectF(at.x() - size / 2, at.y() + size / 2, size, size), 0, 180 * 16);
}

void Envelope(QPainter& p, QRectF r, const QColor& paper = kPaper)
{
    Pen(p, kInk);
    p.setBrush(paper);
    p.drawRect(r);
    // The flap runs from both top corners to one unit below the centre.
    p.drawPolyline(QPolygonF({r.topLeft(), QPointF(r.center().x(), r.center().y() + 1), r.topRight()}));
}

void Align(QPainter& p, int mode)
{
    Pen(p, kInk, 1);
    const double lengths[] = {12, 8, 12, 8, 12};
    for (int i = 0; i < 5; ++i) {
        const double length = mode == 3 ? 12 : lengths[i];
        const double left = mode == 0 || mode == 3 ? 2 : mode == 1 ? 8 - length / 2 : 14 - length;
        p.drawLine(QPointF(left, 3 + 2.5 * i), QPointF(left + length, 3 + 2.5 * i));
    }
}

// Maps each name used in pictures.txt to a function drawing in the 16 by 16 grid, with (0,0) at
// the cell's top-left. Helpers leave their pen and brush set, so a glyph that draws after calling
// one sets its own again.
std::map<QString, Glyph> Glyphs()
{
    std::map<QString, Glyph> g;
    // Draws nothing, so the cell keeps the background fill.
    g["blank"] = [](QPainter&) {};
    g["save"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kBlue);
        p.drawRect(QRectF(2, 2, 12, 12));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 2, 8, 5));
        p.setBrush(kGrey);
        p.drawRect(QRectF(5, 10, 6, 4));
    };
    g["add"] = [](QPainter& p) { Plus(p, {8, 8}, 6); };
    g["insert"] = [](QPainter& p) { Arrow(p, {2, 8}, {12, 8}, kGreen); };
    g["edit"] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        // Draws three filled polygons with no outline: an orange shaft along the diagonal, a dark
        // triangle at the lower left and a red end at the upper right.
        p.drawPolygon(QPolygonF({{4, 14}, {2, 14}, {2, 12}, {11, 3}, {13, 5}}));
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({{2, 14}, {2, 12}, {4, 14}}));
        p.setBrush(kRed);
        p.drawPolygon(QPolygonF({{11, 3}, {12, 2}, {14, 4}, {13, 5}}));
    };
    g["delete"] = [](QPainter& p) { Cross(p, {8, 8}, 5); };
    g["up"] = [](QPainter& p) { Arrow(p, {8, 14}, {8, 4}, kBlue); };
    g["down"] = [](QPainter& p) { Arrow(p, {8, 2}, {8, 12}, kBlue); };
    g["test"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        Pen(p, kGreen, 2);
        p.drawPolyline(QPolygonF({{4, 8}, {7, 11}, {12, 5}}));
    };
    g["preview"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(1, 4, 14, 8));
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    };
    g["about"] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 3, 2, 2));
        p.drawRect(QRectF(7, 6, 2, 7));
    };
    g["help"] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        Letters(p, "?", QRectF(2, 2, 12, 12), kPaper);
    };
    g["html"] = [](QPainter& p) {
        Doc(p);
        Letters(p, "<>", QRectF(3, 6, 10, 7), kBlue);
    };
    g["text"] = [](QPainter& p) {
        Doc(p);
        Lines(p, 5, 11, 6, 4, kInk);
    };
    g["document"] = [](QPainter& p) {
        Doc(p);
        Lines(p, 5, 11, 6, 4);
    };
    g["log"] = [](QPainter& p) {
        Doc(p);
        Lines(p, 5, 11, 5, 5, kBlue);
    };
    g["run"] = [](QPainter& p) {
        Pen(p, kGreen, 2);
        p.setBrush(Qt::NoBrush);
        // The arc starts at 30 degrees and turns 270 counter-clockwise. That leaves a gap on the
        // right, by the 30-degree end, where the filled triangle sits.
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF({{10, 1}, {14, 5}, {9, 6}}));
    };
    g["email"] = [](QPainter& p) { Envelope(p, QRectF(1, 3, 14, 10)); };
    // Copies the email function, so both names draw the same envelope. The copy must follow the
    // email entry: operator[] on a missing name would insert and copy an empty function, which
    // throws std::bad_function_call when Draw calls it.
    g["envelope"] = g["email"];
    g["reply"] = [](QPainter& p) {
        Envelope(p, QRectF(4, 6, 11, 8));
        Arrow(p, {9, 3}, {2, 3}, kBlue);
    };
    g["unit"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kYellow);
        p.drawRect(QRectF(5, 1, 6, 4));
        p.drawRect(QRectF(1, 11, 5, 4));
        p.drawRect(QRectF(10, 11, 5, 4));
        // A bar at y 8 joins the centres of the two lower boxes, dropping at each end to the box
        // tops. The next line joins the upper box's bottom centre to that bar.
        p.drawPolyline(QPolygonF({{3.5, 11}, {3.5, 8}, {12.5, 8}, {12.5, 11}}));
        p.drawLine(QPointF(8, 5), QPointF(8, 8));
    };
    g["user"] = [](QPainter& p) { Person(p, {8, 2}, 10, kBlue); };
    g["group"] = [](QPainter& p) {
        Person(p, {5, 3}, 8, kGrey);
        // The blue figure is drawn second so it overlaps the grey one.
        Person(p, {10, 4}, 9, kBlue);
    };
    g["filter"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kOrange);
        p.drawPolygon(QPolygonF({{1, 2}, {15, 2}, {10, 8}, {10, 14}, {6, 12}, {6, 8}}));
    };
    g["external"] = [](QPainter& p) {
        Pen(p, kBlue);
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.drawEllipse(QRectF(5, 1, 6, 14));
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
    };
    g["internal"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kRed);
        p.drawPolygon(QPolygonF({{1, 8}, {8, 1}, {15, 8}}));
        p.setBrush(kPaper);
        p.drawRect(QRectF(3, 8, 10, 7));
        p.setBrush(kBlue);
        p.drawRect(QRectF(7, 10, 3, 5));
    };
    g["checked"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kPaper);
        p.drawRect(QRectF(2, 3, 11, 11));
        Pen(p, kGreen, 2);
        p.drawPolyline(QPolygonF({{4, 8}, {7, 11}, {11, 5}}));
    };
    g["unchecked"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kPaper);
        p.drawRect(QRectF(2, 3, 11, 11));
    };
    g["rule"] = [](QPainter& p) {
        Doc(p);
        Pen(p, kGreen, 1.5);
        p.drawPolyline(QPolygonF({{5, 9}, {7, 11}, {11, 6}}));
    };
    g["folder"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kYellow);
        p.drawPolygon(QPolygonF({{1, 3}, {6, 3}, {7, 5}, {15, 5}, {15, 14}, {1, 14}}));
    };
    g["chart"] = [](QPainter& p) {
        Pen(p, kInk);
        p.drawLine(QPointF(1, 15), QPointF(15, 15));
        p.setBrush(kBlue);
        p.drawRect(QRectF(2, 9, 3, 6));
        p.setBrush(kGreen);
        p.drawRect(QRectF(7, 5, 3, 10));
        p.setBrush(kOrange);
        p.drawRect(QRectF(12, 2, 3, 13));
    };
    g["calendar"] = [](QPainter& p) {
        // The grid starts at y 3, and the red band over y 1 to 4 is drawn after it without a pen,
        // covering the grid's top edge.
        Grid(p, QRectF(1, 3, 14, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRect(QRectF(1, 1, 14, 3));
    };
    g["levels"] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawRect(QRectF(2, 11, 5, 3));
        p.setBrush(kYellow);
        p.drawRect(QRectF(2, 7, 9, 3));
        p.setBrush(kRed);
        p.drawRect(QRectF(2, 3, 13, 3));
    };
    g["warning"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kYellow);
        p.drawPolygon(QPolygonF({{8, 1}, {15, 14}, {1, 14}}));
        Letters(p, "!", QRectF(5, 5, 6, 9), kInk);
    };
    g["error"] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        // The 0.5 offsets centre a 15-unit disc in the 16-unit grid.
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        Pen(p, Qt::white, 2.0);
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    };
    g["logo"] = [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        Envelope(p, QRectF(3.5, 5, 9, 6));
    };
    g["editorlogo"] = [](QPainter& p) {
        Doc(p);
        Letters(p, "<>", QRectF(3, 5, 8, 6), kBlue);
    };
    g["paste"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kOrange);
        p.drawRect(QRectF(2, 2, 10, 13));
        p.setBrush(kGrey);
        p.drawRect(QRectF(5, 1, 4, 3));
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 6, 7, 9));
    };
    g["picture"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kPaper);
        p.drawRect(QRectF(1, 2, 14, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF({{2, 13}, {6, 7}, {9, 11}, {11, 9}, {14, 13}}));
        p.setBrush(kYellow);
        p.drawEllipse(QRectF(10, 4, 3, 3));
    };
    g["table"] = [](QPainter& p) { Grid(p); };
    g["field"] = [](QPainter& p) {
        // Draws blue brackets with a small figure over their centre.
        Letters(p, "[ ]", QRectF(0, 2, 16, 12), kBlue);
        Person(p, {8, 4}, 6, kInk);
    };
    g["removetag"] = [](QPainter& p) {
        Letters(p, "{}", QRectF(0, 1, 12, 12), kBlue);
        Cross(p, {12, 12}, 3);
    };
    g["convert"] = [](QPainter& p) {
        Arrow(p, {2, 5}, {12, 5}, kBlue);
        Arrow(p, {14, 11}, {4, 11}, kGreen);
    };
    g["cut"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 10, 4, 4));
        p.drawEllipse(QRectF(10, 10, 4, 4));
        p.drawLine(QPointF(5, 10), QPointF(11, 1));
        p.drawLine(QPointF(11, 10), QPointF(5, 1));
    };
    g["copy"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kPaper);
        p.drawRect(QRectF(1, 1, 8, 10));
        p.drawRect(QRectF(6, 5, 8, 10));
    };
    g["link"] = [](QPainter& p) {
        Pen(p, kBlue, 1.5);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1, 5, 8, 6), 3, 3);
        p.drawRoundedRect(QRectF(7, 5, 8, 6), 3, 3);
    };
    g["line"] = [](QPainter& p) {
        Pen(p, kInk, 2);
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
    };
    g["special"] = [](QPainter& p) { Letters(p, QString(QChar(0x03a9)), QRectF(1, 1, 14, 14), kInk); };
    g["undo"] = [](QPainter& p) {
        Pen(p, kBlue, 2);
        // The arc starts at the bottom, 270 degrees, and turns 200 counter-clockwise round the
        // right side to near the top. There the arrow carries it on to the left.
        p.drawArc(QRectF(4, 4, 10, 9), 270 * 16, 200 * 16);
        Arrow(p, {8, 4}, {3, 4}, kBlue);
    };
    g["redo"] = [](QPainter& p) {
        Pen(p, kBlue, 2);
        // Mirrors undo: the arc runs from 70 degrees over the top and down the left side, and the
        // arrow points right along the top.
        p.drawArc(QRectF(2, 4, 10, 9), 70 * 16, 200 * 16);
        Arrow(p, {8, 4}, {13, 4}, kBlue);
    };
    g["tableprops"] = [](QPainter& p) {
        Grid(p);
        Letters(p, "i", QRectF(9, 8, 7, 8), kBlue);
    };
    g["cellprops"] = [](QPainter& p) { Grid(p, QRectF(1, 2, 14, 12), kYellow); };
    g["colleft"] = [](QPainter& p) {
        Grid(p, QRectF(6, 2, 9, 12));
        Plus(p, {3, 8}, 3);
    };
    g["colright"] = [](QPainter& p) {
        Grid(p, QRectF(1, 2, 9, 12));
        Plus(p, {13, 8}, 3);
    };
    g["rowabove"] = [](QPainter& p) {
        Grid(p, QRectF(1, 6, 14, 9));
        Plus(p, {8, 3}, 3);
    };
    g["rowbelow"] = [](QPainter& p) {
        Grid(p, QRectF(1, 1, 14, 9));
        Plus(p, {8, 13}, 3);
    };
    // These aliases copy entries made earlier in this function, for the reason given at email.
    g["cellright"] = g["colright"];
    g["cellleft"] = g["colleft"];
    g["delcolumn"] = [](QPainter& p) {
        Grid(p);
        Cross(p, {8, 8}, 3);
    };
    g["delrow"] = [](QPainter& p) {
        Grid(p);
        Cross(p, {12, 8}, 3);
    };
    g["deltable"] = [](QPainter& p) {
        Grid(p);
        Cross(p, {11, 11}, 4);
    };
    g["delcell"] = [](QPainter& p) {
        // Reuses the grid's middle-cell fill, in red.
        Grid(p, QRectF(1, 2, 14, 12), kRed);
    };
    g["colspan"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kPaper);
        p.drawRect(QRectF(1, 4, 14, 8));
        Arrow(p, {4, 8}, {12, 8}, kBlue);
    };
    g["rowspan"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 1, 8, 14));
        Arrow(p, {8, 4}, {8, 12}, kBlue);
    };
    g["divide"] = [](QPainter& p) {
        Pen(p, kInk);
        p.setBrush(kPaper);
        p.drawRect(QRectF(1, 3, 14, 10));
        Pen(p, kRed, 1);
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
    };
    g["totext"] = [](QPainter& p) {
        Doc(p);
        Lines(p, 5, 11, 6, 4, kInk);
        Arrow(p, {1, 12}, {7, 12}, kGreen);
    };
    g["tohtml"] = [](QPainter& p) {
        Doc(p);
        Letters(p, "<>", QRectF(3, 4, 10, 6), kBlue);
        Arrow(p, {1, 12}, {7, 12}, kGreen);
    };
    g["grow"] = [](QPainter& p) {
        Letters(p, "A", QRectF(0, 2, 11, 13), kInk);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawPolygon(QPolygonF({{11, 6}, {13, 3}, {15, 6}}));
    };
    g["shrink"] = [](QPainter& p) {
        Letters(p, "A", QRectF(0, 4, 9, 10), kInk);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawPolygon(QPolygonF({{10, 3}, {14, 3}, {12, 6}}));
    };
    g["clear"] = [](QPainter& p) {
        Letters(p, "A", QRectF(0, 1, 12, 13), kInk);
        Pen(p, kRed, 2);
        p.drawLine(QPointF(9, 15), QPointF(15, 9));
    };
    g["bold"] = [](QPainter& p) { Letters(p, "B", QRectF(1, 1, 14, 14), kInk); };
    g["italic"] = [](QPainter& p) { Letters(p, "I", QRectF(1, 1, 14, 14), kInk, false, true); };
    g["underline"] = [](QPainter& p) { Letters(p, "U", QRectF(1, 0, 14, 13), kInk, false, false, true); };
    g["strike"] = [](QPainter& p) { Letters(p, "S", QRectF(1, 1, 14, 14), kInk, false, false, false, true); };
    g["highlight"] = [](QPainter& p) {
        // The letters are regular weight and held in the top 11 units, leaving room for the yellow
        // bar below.
        Letters(p, "ab", QRectF(0, 0, 16, 11), kInk, false);
        p.setPen(Qt::NoPen);
        p.setBrush(kYellow);
        p.drawRect(QRectF(1, 12, 14, 3));
    };
    g["fontcolor"] = [](QPainter& p) {
        Letters(p, "A", QRectF(1, 0, 14, 11), kInk);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRect(QRectF(1, 12, 14, 3));
    };
    g["bullets"] = [](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            // The pen is cleared on every pass, because the line's pen from the previous pass
            // would otherwise outline the next square.
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRect(QRectF(1, 2 + 5 * i, 2, 2));
            Pen(p, kInk);
            p.drawLine(QPointF(5, 3 + 5 * i), QPointF(15, 3 + 5 * i));
        }
    };
    g["numbering"] = [](QPainter& p) {
        for (int i = 0; i < 3; ++i) {
            // Digits 1 to 3 sit in 4 by 5 boxes stepped 5 units down, each beside a line at y 3, 8
            // and 13.
            Letters(p, QString::number(i + 1), QRectF(0, 5 * i, 4, 5), kBlue, false);
            Pen(p, kInk);
            p.drawLine(QPointF(5, 3 + 5 * i), QPointF(15, 3 + 5 * i));
        }
    };
    g["outdent"] = [](QPainter& p) {
        // Five lines at y 3 to 11 fill the right part, and the arrow points left in the space
        // before them; indent points the other way.
        Lines(p, 7, 15, 3, 5, kInk);
        Arrow(p, {6, 8}, {2, 8}, kBlue);
    };
    g["indent"] = [](QPainter& p) {
        Lines(p, 7, 15, 3, 5, kInk);
        Arrow(p, {1, 8}, {5, 8}, kBlue);
    };
    g["alignleft"] = [](QPainter& p) { Align(p, 0); };
    g["center"] = [](QPainter& p) { Align(p, 1); };
    g["alignright"] = [](QPainter& p) { Align(p, 2); };
    g["justify"] = [](QPainter& p) { Align(p, 3); };
    g["banner"] = [](QPainter& p) {
        // A wide cell: drawn on a square grid 32 units high, so that the
        // envelopes keep their shape and their lines stay thin.
        const double sx = p.transform().m11(), sy = p.transform().m22(), unit = sy / 2;
        // sx and sy are the pixels per design unit set by Draw, which stretches a wide cell more
        // across than down. Rescaling both axes to unit, height/32 pixels, makes the units square.
        // For a 320 by 64 cell, sx is 20, sy is 4 and unit is 2, so the scale is 0.1 by 0.5 and
        // width is 160.
        p.scale(unit / sx, unit / sy);
        const double width = 16 * sx / unit;
        // The gradient spans the full width in the rescaled units.
        QLinearGradient sky(0, 0, width, 0);
        sky.setColorAt(0, kBlue);
        sky.setColorAt(1, QColor(0x8e, 0xb8, 0xe5));
        p.setPen(Qt::NoPen);
        p.setBrush(sky);
        p.drawRect(QRectF(0, 0, width, 32));
        for (int i = 0; i < 3; ++i)
            Envelope(p, QRectF(width - 44 + 9 * i, 4 + 8 * i, 14, 9));
    };
    return g;
}

// Draws one picture from a line's fields. Pack, kind and number name the file; the fourth field is
// the cell size as WIDTHxHEIGHT; the fifth is alpha or a hex mask colour; the rest are glyph
// names, one per cell. Returns false on a non-positive size, no names, an unknown glyph or a
// failed save.
bool Draw(const QStringList& fields, const QString& outputFolder, const std::map<QString, Glyph>& glyphs)
{
    const QString pack = fields[0], kind = fields[1], number = fields[2];
    const QStringList cell = fields[3].split('x');
    // value() returns an empty string past the end of the list, so a size without an x yields
    // height 0 and is rejected below. A size of 24x16 gives 24 and 16.
    const int width = cell.value(0).toInt(), height = cell.value(1).toInt();
    const bool alpha = fields[4] == "alpha";
    const QColor mask = alpha ? QColor(Qt::transparent) : QColor(QRgb(fields[4].toUInt(nullptr, 16)));
    const QStringList names = fields.mid(5);
    if (width <= 0 || height <= 0 || names.isEmpty())
        return false;

    // The image is one row of cells, each width pixels wide: three names in 16 by 16 cells make a
    // 48 by 16 image. Alpha pictures carry an alpha channel, while masked ones are opaque RGB.
    QImage image(width * static_cast<int>(names.size()), height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Every pixel starts as the mask, or as fully transparent for alpha, so areas a glyph leaves
    // untouched show the background.
    image.fill(mask);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, alpha);
    painter.setRenderHint(QPainter::TextAntialiasing, alpha);
    for (int i = 0; i < names.size(); ++i) {
        const auto glyph = glyphs.find(names[i]);
        // An unknown name fails the whole picture before anything is saved.
        if (glyph == glyphs.end()) {
            std::fprintf(stderr, "unknown glyph '%s'\n", qPrintable(names[i]));
            return false;
        }
        // save and restore wrap each cell, so its translation and scale and the glyph's pen, brush
        // and font do not carry into the next cell. Cell i starts at i times width pixels, and one
        // design unit is width/16 by height/16 pixels: a 32 by 32 cell doubles every coordinate.
        painter.save();
        painter.translate(i * width, 0);
        painter.scale(width / 16.0, height / 16.0);
        glyph->second(painter);
        painter.restore();
    }
    // Painting ends before the save, so the painter no longer holds the image.
    painter.end();
    const QString folder = QString("%1/%2/%3").arg(outputFolder, pack, kind);
    // mkpath creates any missing folders along the path and also succeeds when they already exist.
    QDir().mkpath(folder);
    return image.save(QString("%1/%2.png").arg(folder, number), "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object is created first, because the glyphs' font and text drawing need a
    // GUI application.
    QGuiApplication application(argc, argv);
    // Exit code 2 means wrong usage, 1 an unreadable list or a failed picture, and 0 that every
    // listed picture was written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvui_picture_maker <pictures.txt> <output folder>\n");
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::map<QString, Glyph> glyphs = Glyphs();
    QTextStream in(&list);
    // Every line read is counted, blank and comment lines included, so messages give the file's
    // own line numbers. The first failing line stops the run, and pictures from earlier lines stay
    // written.
    int line = 0;
    while (!in.atEnd()) {
        const QString text = in.readLine().trimmed();
        ++line;
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        // Runs of spaces separate the fields. Fewer than six fields means no glyph name, which is
        // reported like a drawing failure.
        const QStringList fields = text.split(' ', Qt::SkipEmptyParts);
        if (fields.size() < 6 || !Draw(fields, QString::fromLocal8Bit(argv[2]), glyphs)) {
            std::fprintf(stderr, "%s:%d: cannot draw this picture\n", argv[1], line);
            return 1;
        }
    }
    return 0;
}
