// Draws the program's pictures (icon, logo, toolbar, tray and schedule pictograms) into
// resources/images, and the icon theme's sizes of the mark into resources/icons. Not part
// of the build; run resources/tools/make_images.sh after a change and commit the PNG files.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>

namespace {

const QColor Blue(0x1E, 0x6F, 0xD9);
const QColor DarkBlue(0x15, 0x3E, 0x75);
const QColor Green(0x2E, 0xA0, 0x43);
const QColor Red(0xD7, 0x3A, 0x49);
const QColor Orange(0xF2, 0x8C, 0x28);
const QColor Purple(0x8E, 0x44, 0xAD);
const QColor Grey(0x6A, 0x73, 0x7D);
const QColor Paper(0xFB, 0xFB, 0xFB);

QString g_outDir;

// Paints on a canvas of dblUnit x dblUnit logical units (24 for toolbar pictures), scaled
// to the image size, antialiased, on a transparent background.
void Save(const QString& strName, int intSize, double dblUnit,
          const std::function<void(QPainter&)>& draw)
{
    QImage image(intSize, intSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(intSize / dblUnit, intSize / dblUnit);
    draw(p);
    p.end();
    image.save(g_outDir + QLatin1Char('/') + strName);
}

QPen Pen(const QColor& color, double dblWidth)
{
    QPen pen(color, dblWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A sheet of paper with a folded corner, in a 24-unit box.
void Document(QPainter& p, const QRectF& r, const QColor& edge = Grey)
{
    const double f = r.width() * 0.32;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - f, r.top());
    path.lineTo(r.right(), r.top() + f);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(Pen(edge, 1.2));
    p.setBrush(Paper);
    p.drawPath(path);
    QPainterPath fold;
    fold.moveTo(r.right() - f, r.top());
    fold.lineTo(r.right() - f, r.top() + f);
    fold.lineTo(r.right(), r.top() + f);
    p.setBrush(QColor(0xDD, 0xE2, 0xE8));
    p.drawPath(fold);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color, double dblWidth,
           double dblHead)
{
    p.setPen(Pen(color, dblWidth));
    p.drawLine(from, to);
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    QPolygonF head;
    head << to + QPointF(std::cos(angle) * dblHead * 0.3, std::sin(angle) * dblHead * 0.3)
         << to + QPointF(std::cos(angle + 2.5) * dblHead, std::sin(angle + 2.5) * dblHead)
         << to + QPointF(std::cos(angle - 2.5) * dblHead, std::sin(angle - 2.5) * dblHead);
    p.setPen(Pen(color, 1.0));
    p.setBrush(color);
    p.drawPolygon(head);
}

void Badge(QPainter& p, const QPointF& centre, double dblRadius, const QColor& color)
{
    p.setPen(Pen(Qt::white, 1.0));
    p.setBrush(color);
    p.drawEllipse(centre, dblRadius, dblRadius);
}

void Letter(QPainter& p, const QRectF& r, const QString& strText, const QColor& color,
            double dblPixelSize, bool bBold = true)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(dblPixelSize * 10));
    font.setBold(bBold);
    p.save();
    p.scale(0.1, 0.1);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(r.x() * 10, r.y() * 10, r.width() * 10, r.height() * 10), Qt::AlignCenter,
               strText);
    p.restore();
}

// The program's mark: a vault of rounded blue with a white circular arrow around a dot.
void Mark(QPainter& p, double s, const QColor& accent = Orange)
{
    QLinearGradient gradient(0, 0, 0, s);
    gradient.setColorAt(0, Blue);
    gradient.setColorAt(1, DarkBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
    const QRectF ring(s * 0.22, s * 0.22, s * 0.56, s * 0.56);
    p.setPen(Pen(Qt::white, s * 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawArc(ring, 100 * 16, 290 * 16);
    // Arrow head at the open end of the ring, pointing clockwise.
    const double a = 100 * M_PI / 180;
    const QPointF tip(s * 0.5 + std::cos(a) * s * 0.28, s * 0.5 - std::sin(a) * s * 0.28);
    QPolygonF head;
    head << tip + QPointF(s * 0.12, 0) << tip + QPointF(-s * 0.04, -s * 0.13)
         << tip + QPointF(-s * 0.04, s * 0.13);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(head);
    p.setBrush(accent);
    p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.1, s * 0.1);
}

void Clock(QPainter& p, const QPointF& c, double r, const QColor& face, const QColor& edge)
{
    p.setPen(Pen(edge, r * 0.2));
    p.setBrush(face);
    p.drawEllipse(c, r, r);
    p.setPen(Pen(edge, r * 0.18));
    p.drawLine(c, c + QPointF(0, -r * 0.6));
    p.drawLine(c, c + QPointF(r * 0.45, r * 0.2));
}

void Toolbar()
{
    // 1 add: a sheet with a green plus.
    Save(QStringLiteral("tb1.png"), 24, 24, [](QPainter& p) {
        Document(p, QRectF(3.5, 2.5, 13, 17));
        Badge(p, QPointF(17, 17), 6, Green);
        p.setPen(Pen(Qt::white, 2));
        p.drawLine(QPointF(17, 13.8), QPointF(17, 20.2));
        p.drawLine(QPointF(13.8, 17), QPointF(20.2, 17));
    });
    // 2 back up all: two sheets with a blue arrow down into a tray.
    Save(QStringLiteral("tb2.png"), 24, 24, [](QPainter& p) {
        Document(p, QRectF(6.5, 1.5, 10, 12));
        Document(p, QRectF(3.5, 3.5, 10, 12));
        p.setPen(Pen(DarkBlue, 1.6));
        p.setBrush(QColor(0xCF, 0xE2, 0xFA));
        p.drawRoundedRect(QRectF(3, 17, 18, 5), 1.5, 1.5);
        Arrow(p, QPointF(16.5, 8), QPointF(16.5, 17.5), Blue, 2.4, 4.5);
    });
    // 3 restore all: a green arrow coming back up out of the tray.
    Save(QStringLiteral("tb3.png"), 24, 24, [](QPainter& p) {
        Document(p, QRectF(3.5, 2.5, 11, 13));
        p.setPen(Pen(DarkBlue, 1.6));
        p.setBrush(QColor(0xCF, 0xE2, 0xFA));
        p.drawRoundedRect(QRectF(3, 17, 18, 5), 1.5, 1.5);
        Arrow(p, QPointF(17, 18), QPointF(17, 6), Green, 2.4, 4.5);
    });
    // 4 delete all: a red waste bin.
    Save(QStringLiteral("tb4.png"), 24, 24, [](QPainter& p) {
        p.setPen(Pen(QColor(0x9B, 0x1C, 0x28), 1.4));
        p.setBrush(Red);
        QPainterPath bin;
        bin.moveTo(5.5, 7);
        bin.lineTo(18.5, 7);
        bin.lineTo(17, 21.5);
        bin.lineTo(7, 21.5);
        bin.closeSubpath();
        p.drawPath(bin);
        p.drawRoundedRect(QRectF(3.5, 4, 17, 3), 1, 1);
        p.drawRoundedRect(QRectF(9.5, 2, 5, 2), 0.8, 0.8);
        p.setPen(Pen(QColor(255, 255, 255, 200), 1.3));
        for (double x : {9.5, 12.0, 14.5})
            p.drawLine(QPointF(x, 10), QPointF(x, 19));
    });
    // 5 attributes and extensions: a sheet with a purple tag.
    Save(QStringLiteral("tb5.png"), 24, 24, [](QPainter& p) {
        Document(p, QRectF(3.5, 2.5, 13, 17));
        p.setPen(Pen(Grey, 1.2));
        for (double y : {8.5, 11.5, 14.5})
            p.drawLine(QPointF(6, y), QPointF(12, y));
        QPainterPath tag;
        tag.moveTo(11, 15);
        tag.lineTo(17, 11);
        tag.lineTo(22, 11);
        tag.lineTo(22, 19);
        tag.lineTo(17, 19);
        tag.closeSubpath();
        p.setPen(Pen(QColor(0x5E, 0x2A, 0x73), 1.2));
        p.setBrush(Purple);
        p.drawPath(tag);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 15), 1.3, 1.3);
    });
    // 6 schedule: a clock.
    Save(QStringLiteral("tb6.png"), 24, 24, [](QPainter& p) {
        Clock(p, QPointF(12, 12.5), 9, QColor(0xFF, 0xF4, 0xE0), Orange.darker(130));
    });
    // 7 colours: a palette with four dots.
    Save(QStringLiteral("tb7.png"), 24, 24, [](QPainter& p) {
        QPainterPath palette;
        palette.addEllipse(QRectF(2, 3.5, 20, 17));
        QPainterPath hole;
        hole.addEllipse(QRectF(13.5, 13, 4.5, 4));
        p.setPen(Pen(QColor(0x8A, 0x6D, 0x3B), 1.3));
        p.setBrush(QColor(0xF3, 0xDC, 0xA8));
        p.drawPath(palette.subtracted(hole));
        p.setPen(Qt::NoPen);
        const QColor colors[] = {Red, Blue, Green, Orange};
        const QPointF points[] = {{7, 9}, {12, 7.5}, {17, 9}, {7, 14.5}};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(colors[i]);
            p.drawEllipse(points[i], 2.1, 2.1);
        }
    });
    // 8 help: a blue disc with a question mark.
    Save(QStringLiteral("tb8.png"), 24, 24, [](QPainter& p) {
        p.setPen(Pen(DarkBlue, 1.2));
        p.setBrush(Blue);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        Letter(p, QRectF(2, 2, 20, 20), QStringLiteral("?"), Qt::white, 15);
    });
    // 9 about: a teal disc with an "i".
    Save(QStringLiteral("tb9.png"), 24, 24, [](QPainter& p) {
        p.setPen(Pen(QColor(0x0F, 0x6E, 0x6E), 1.2));
        p.setBrush(QColor(0x17, 0xA2, 0xA2));
        p.drawEllipse(QPointF(12, 12), 10, 10);
        Letter(p, QRectF(2, 2, 20, 20), QStringLiteral("i"), Qt::white, 15);
    });
    // 10 exit: a door with a red arrow leaving it.
    Save(QStringLiteral("tb10.png"), 24, 24, [](QPainter& p) {
        p.setPen(Pen(QColor(0x7A, 0x4E, 0x21), 1.3));
        p.setBrush(QColor(0xC8, 0x8B, 0x4A));
        p.drawRect(QRectF(3, 2.5, 11, 19));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x7A, 0x4E, 0x21));
        p.drawEllipse(QPointF(11.5, 12.5), 1, 1);
        Arrow(p, QPointF(9, 12), QPointF(20.5, 12), Red, 2.6, 4.5);
    });
}

void SmallIcons()
{
    Save(QStringLiteral("file16.png"), 16, 24,
         [](QPainter& p) { Document(p, QRectF(4.5, 1.5, 15, 21), QColor(0x55, 0x5D, 0x66)); });
    // Recurring schedule: a clock with a circular arrow.
    Save(QStringLiteral("schedule.png"), 16, 16,
         [](QPainter& p) { Clock(p, QPointF(8, 8), 6.2, QColor(0xE4, 0xF0, 0xFF), Blue); });
    // Once on a date: a calendar page with a "1".
    Save(QStringLiteral("once.png"), 16, 16, [](QPainter& p) {
        p.setPen(Pen(Grey, 1));
        p.setBrush(Paper);
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 12), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        p.drawRect(QRectF(2, 3, 12, 3.5));
        Letter(p, QRectF(1.5, 6, 13, 8.5), QStringLiteral("1"), DarkBlue, 8);
    });
    // Today's run has been done: a green tick.
    Save(QStringLiteral("savedone.png"), 16, 16, [](QPainter& p) {
        p.setPen(Pen(QColor(0x1E, 0x7A, 0x30), 1));
        p.setBrush(Green);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        QPainterPath tick;
        tick.moveTo(4.5, 8.3);
        tick.lineTo(7, 10.8);
        tick.lineTo(11.5, 5.5);
        p.setPen(Pen(Qt::white, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    });
    // No schedule: a grey clock struck through.
    Save(QStringLiteral("noschedule.png"), 16, 16, [](QPainter& p) {
        Clock(p, QPointF(8, 8), 6.2, QColor(0xEE, 0xEE, 0xEE), QColor(0x99, 0x99, 0x99));
        p.setPen(Pen(Red, 1.6));
        p.drawLine(QPointF(3, 13), QPointF(13, 3));
    });
}

void ProgramIcons()
{
    Save(QStringLiteral("vaultrix.png"), 256, 256, [](QPainter& p) { Mark(p, 256); });
    Save(QStringLiteral("vaultrix32.png"), 32, 32, [](QPainter& p) { Mark(p, 32); });
    Save(QStringLiteral("tray.png"), 32, 32, [](QPainter& p) { Mark(p, 32); });
    // While a backup runs: the same mark with a green centre and a busy badge.
    Save(QStringLiteral("tray_busy.png"), 32, 32, [](QPainter& p) {
        Mark(p, 32, Green);
        p.setPen(Pen(Qt::white, 1.5));
        p.setBrush(Orange);
        p.drawEllipse(QPointF(24.5, 24.5), 6.5, 6.5);
        Arrow(p, QPointF(24.5, 20.5), QPointF(24.5, 28), Qt::white, 1.8, 3);
    });
}

// The desktop's icon theme takes the mark at each of its usual sizes, beside the scalable
// resources/icons/vaultrix.svg that repeats Mark() in SVG.
void ThemeIcons()
{
    for (const int intSize : {16, 22, 24, 32, 48, 64, 128, 256})
        Save(QStringLiteral("../icons/vaultrix-%1.png").arg(intSize), intSize, intSize,
             [intSize](QPainter& p) { Mark(p, intSize); });
}

void Logo()
{
    const int w = 400;
    const int h = 240;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient back(0, 0, w, h);
    back.setColorAt(0, QColor(0xF5, 0xF9, 0xFF));
    back.setColorAt(1, QColor(0xD6, 0xE6, 0xFA));
    p.fillRect(image.rect(), back);
    // A soft band along the bottom.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x6F, 0xD9, 40));
    QPainterPath wave;
    wave.moveTo(0, 190);
    wave.cubicTo(120, 160, 260, 220, 400, 180);
    wave.lineTo(400, 240);
    wave.lineTo(0, 240);
    wave.closeSubpath();
    p.drawPath(wave);
    p.save();
    p.translate(30, 64);
    Mark(p, 104);
    p.restore();
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(48);
    title.setBold(true);
    p.setFont(title);
    p.setPen(DarkBlue);
    p.drawText(QRectF(150, 66, 240, 64), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Vaultrix"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(17);
    p.setFont(sub);
    p.setPen(Grey);
    p.drawText(QRectF(153, 150, 230, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Desktop backup"));
    p.end();
    image.save(g_outDir + QStringLiteral("/logo.png"));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    g_outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("images");
    QDir().mkpath(g_outDir);
    QDir().mkpath(g_outDir + QStringLiteral("/../icons"));
    Toolbar();
    SmallIcons();
    ProgramIcons();
    ThemeIcons();
    Logo();
    return 0;
}
