// Draws every picture of the launcher's resource bundle. The output is deterministic, so running it
// again reproduces the committed files exactly; change a drawing here, never the PNG by hand.
//
// Usage: make_pictures <output folder>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace {

// The colours of the panels' style sheets, so the pictures sit well on them.
const QColor ink(226, 236, 255);
const QColor frame_blue(96, 133, 170);
const QColor link_lavender(0xBD, 0xBB, 0xFC);

// QImage leaves new pixel data uninitialised, so filling it with transparent makes untouched
// pixels clear and the output identical on every run.
QImage transparent_image(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Every shape here sits on fractional coordinates, and antialiasing turns those into soft edges
// instead of stair steps.
void begin(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Round caps and joins keep the ends and bends of short, thick strokes from looking square at
// these small sizes.
QPen round_pen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A filled triangle with softened corners, for arrows.
QImage triangle(int width, int height, QPointF a, QPointF b, QPointF c, const QColor& color)
{
    auto image = transparent_image(width, height);
    QPainter painter(&image);
    begin(painter);
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    // A 0.8-wide outline in the fill colour extends the shape by 0.4 pixel and, through
    // round_pen's round joins, softens its corners.
    painter.setPen(round_pen(color, 0.8));
    painter.setBrush(color);
    painter.drawPath(path);
    return image;
}

QImage chevron(bool up)
{
    auto image = transparent_image(7, 7);
    QPainter painter(&image);
    begin(painter);
    painter.setPen(round_pen(ink, 1.4));
    // up swaps the heights: up puts the edges at y 4.7 and the tip at 2.0, pointing up; down puts
    // the edges at 2.3 and the tip at 5.0.
    const double edge = up ? 4.7 : 2.3;
    const double tip = up ? 2.0 : 5.0;
    painter.drawPolyline(QPolygonF{{0.9, edge}, {3.5, tip}, {6.1, edge}});
    return image;
}

QImage check_mark()
{
    auto image = transparent_image(12, 12);
    QPainter painter(&image);
    begin(painter);
    painter.setPen(round_pen(ink, 1.8));
    painter.drawPolyline(QPolygonF{{2.4, 6.3}, {4.9, 8.8}, {9.7, 3.2}});
    return image;
}

QImage radio_dot()
{
    auto image = transparent_image(12, 12);
    QPainter painter(&image);
    begin(painter);
    // The gradient's centre (5.2, 5.0) sits up and left of the dot's centre (6, 6), so the dot is
    // brightest off-centre, like a highlight.
    QRadialGradient fill(QPointF(5.2, 5.0), 4.0);
    fill.setColorAt(0.0, QColor(255, 255, 255));
    fill.setColorAt(1.0, QColor(150, 196, 245));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(6.0, 6.0), 3.3, 3.3);
    return image;
}

QImage male_sign()
{
    auto image = transparent_image(16, 16);
    QPainter painter(&image);
    begin(painter);
    const QColor blue(112, 182, 255);
    painter.setPen(round_pen(blue, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(6.4, 9.6), 4.1, 4.1);
    // The shaft leaves the circle towards the top right, and the polyline's corner at (13.6, 2.4)
    // forms the arrowhead.
    painter.drawLine(QPointF(9.4, 6.6), QPointF(13.6, 2.4));
    painter.drawPolyline(QPolygonF{{9.6, 2.4}, {13.6, 2.4}, {13.6, 6.4}});
    return image;
}

QImage female_sign()
{
    auto image = transparent_image(16, 16);
    QPainter painter(&image);
    begin(painter);
    const QColor pink(255, 142, 200);
    painter.setPen(round_pen(pink, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(8.0, 5.9), 4.1, 4.1);
    // The stem starts at the circle's bottom, 5.9 + 4.1 = 10.0, and runs to 15; the crossbar
    // crosses it at 12.7.
    painter.drawLine(QPointF(8.0, 10.0), QPointF(8.0, 15.0));
    painter.drawLine(QPointF(5.4, 12.7), QPointF(10.6, 12.7));
    return image;
}

QImage play_sign()
{
    auto image = transparent_image(16, 16);
    QPainter painter(&image);
    begin(painter);
    QPainterPath path;
    path.moveTo(4.3, 2.6);
    path.lineTo(13.4, 8.0);
    path.lineTo(4.3, 13.4);
    path.closeSubpath();
    // The gradient runs over y 2 to 14, just beyond the triangle's 2.6 to 13.4, so the triangle's
    // top and bottom come close to the two end colours.
    QLinearGradient fill(0, 2, 0, 14);
    fill.setColorAt(0.0, QColor(184, 240, 128));
    fill.setColorAt(1.0, QColor(86, 176, 74));
    painter.setPen(round_pen(QColor(206, 250, 160), 1.2));
    painter.setBrush(fill);
    painter.drawPath(path);
    return image;
}

QImage external_link()
{
    auto image = transparent_image(16, 16);
    QPainter painter(&image);
    begin(painter);
    painter.setPen(round_pen(link_lavender, 1.4));
    painter.setBrush(Qt::NoBrush);
    // An open box: the path starts at x 7.0 on the top edge and stops at y 9.0 on the right edge,
    // leaving the top-right corner free for the arrow; each quadTo rounds a corner by 1.3.
    QPainterPath box;
    box.moveTo(7.0, 4.5);
    box.lineTo(3.8, 4.5);
    box.quadTo(2.5, 4.5, 2.5, 5.8);
    box.lineTo(2.5, 12.2);
    box.quadTo(2.5, 13.5, 3.8, 13.5);
    box.lineTo(10.2, 13.5);
    box.quadTo(11.5, 13.5, 11.5, 12.2);
    box.lineTo(11.5, 9.0);
    painter.drawPath(box);
    painter.drawLine(QPointF(7.2, 8.8), QPointF(13.5, 2.5));
    painter.drawPolyline(QPolygonF{{9.3, 2.5}, {13.5, 2.5}, {13.5, 6.7}});
    return image;
}

QImage folder_sign()
{
    auto image = transparent_image(16, 16);
    QPainter painter(&image);
    begin(painter);
    QPainterPath back;
    back.moveTo(1.5, 4.0);
    back.quadTo(1.5, 2.8, 2.7, 2.8);
    back.lineTo(5.8, 2.8);
    back.lineTo(7.3, 4.4);
    back.lineTo(13.3, 4.4);
    back.quadTo(14.5, 4.4, 14.5, 5.6);
    back.lineTo(14.5, 12.3);
    back.lineTo(1.5, 12.3);
    back.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(196, 134, 48));
    // The darker back, with its tab, is painted first; the front flap then covers it from y 6.4
    // down.
    painter.drawPath(back);

    QLinearGradient front_fill(0, 6, 0, 14);
    front_fill.setColorAt(0.0, QColor(252, 212, 112));
    front_fill.setColorAt(1.0, QColor(226, 162, 62));
    painter.setBrush(front_fill);
    painter.setPen(QPen(QColor(255, 232, 170), 0.8));
    painter.drawRoundedRect(QRectF(1.5, 6.4, 13.0, 7.1), 1.2, 1.2);
    return image;
}

QImage gear()
{
    auto image = transparent_image(16, 16);
    QPainter painter(&image);
    begin(painter);
    // Each tooth has five corners placed as fractions of the 45-degree step: inner radius at -0.5
    // and -0.22, outer radius at -0.14 and +0.14, inner again at +0.22. For tooth 0 that gives a
    // flat top from -6.3 to +6.3 degrees at radius 7.2 and flanks from ±9.9 degrees; the straight
    // line from +0.22 of one tooth to -0.5 of the next forms the gap.
    constexpr int teeth = 8;
    constexpr double outer = 7.2;
    constexpr double inner = 5.3;
    const QPointF centre(8.0, 8.0);
    QPainterPath path;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        const double step = 2.0 * std::numbers::pi / teeth;
        const double mid = tooth * step;
        const double angles[] = {mid - step * 0.5, mid - step * 0.22, mid - step * 0.14,
                                 mid + step * 0.14, mid + step * 0.22};
        const double radii[] = {inner, inner, outer, outer, inner};
        for (int corner = 0; corner < 5; ++corner) {
            const QPointF point = centre + QPointF(std::cos(angles[corner]) * radii[corner],
                                                   std::sin(angles[corner]) * radii[corner]);
            // Only the very first corner opens the path; every other corner, across all teeth,
            // continues one outline, so closeSubpath joins the last tooth back to the first.
            if (tooth == 0 && corner == 0) path.moveTo(point);
            else path.lineTo(point);
        }
    }
    path.closeSubpath();
    path.addEllipse(centre, 2.3, 2.3);
    // The odd-even rule turns the centre circle, which lies inside the outline, into a hole
    // instead of filling it.
    path.setFillRule(Qt::OddEvenFill);
    QLinearGradient fill(0, 1, 0, 15);
    fill.setColorAt(0.0, QColor(196, 222, 250));
    fill.setColorAt(1.0, QColor(112, 152, 212));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(path);
    return image;
}

QImage no_game_setting()
{
    auto image = transparent_image(14, 14);
    QPainter painter(&image);
    begin(painter);
    const QColor warning(255, 122, 84);
    painter.setPen(round_pen(warning, 1.6));
    painter.setBrush(QColor(255, 122, 84, 40));
    // The ellipse is filled with the warning colour at alpha 40 and stroked at full strength; the
    // diagonal runs through its centre from upper left to lower right.
    painter.drawEllipse(QPointF(7.0, 7.0), 5.5, 5.5);
    painter.drawLine(QPointF(3.3, 3.3), QPointF(10.7, 10.7));
    return image;
}

// The program's emblem: a faceted crystal in a gold-rimmed medallion.
QImage emblem()
{
    constexpr int size = 128;
    auto image = transparent_image(size, size);
    QPainter painter(&image);
    begin(painter);
    const QPointF centre(64, 64);

    // Painted back to front: a gold disc of radius 60, a blue disc of radius 53 that leaves a
    // 7-pixel gold ring, a faint inner line, the studs, a glow, the crystal and its sparkle.
    QLinearGradient rim(0, 4, 0, 124);
    rim.setColorAt(0.0, QColor(255, 228, 150));
    rim.setColorAt(0.5, QColor(214, 158, 62));
    rim.setColorAt(1.0, QColor(140, 92, 30));
    painter.setPen(Qt::NoPen);
    painter.setBrush(rim);
    painter.drawEllipse(centre, 60, 60);

    QRadialGradient disc(QPointF(64, 44), 70);
    disc.setColorAt(0.0, QColor(70, 96, 170));
    disc.setColorAt(0.6, QColor(32, 44, 92));
    disc.setColorAt(1.0, QColor(14, 20, 46));
    painter.setBrush(disc);
    painter.drawEllipse(centre, 53, 53);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 226, 150, 150), 1.2));
    painter.drawEllipse(centre, 49.5, 49.5);

    // Studs at the four quarters of the rim.
    painter.setPen(Qt::NoPen);
    for (int quarter = 0; quarter < 4; ++quarter) {
        painter.save();
        painter.translate(centre);
        // The stud is drawn at the top, from y -61.5 to -51.5 relative to the centre, so it
        // straddles the gold ring between radii 53 and 60; each pass rotates it another 90
        // degrees.
        painter.rotate(quarter * 90.0);
        painter.setBrush(QColor(255, 244, 210));
        painter.drawPolygon(QPolygonF{{0, -61.5}, {3.2, -56.5}, {0, -51.5}, {-3.2, -56.5}});
        painter.restore();
    }

    QRadialGradient glow(centre, 44);
    glow.setColorAt(0.0, QColor(120, 220, 255, 150));
    glow.setColorAt(1.0, QColor(120, 220, 255, 0));
    painter.setBrush(glow);
    painter.drawEllipse(centre, 44, 44);

    // The crystal has a short crown from the top point down to the girdle at y 54 and a long
    // pavilion down to 110; girdle_left and girdle_right split the girdle so each half has three
    // facets.
    const QPointF top(64, 18), right(89, 54), bottom(64, 110), left(39, 54);
    const QPointF girdle_left(55, 54), girdle_right(73, 54);
    auto facet = [&painter](std::initializer_list<QPointF> points, const QColor& color) {
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF(points));
    };
    // The six facets shade from light at the upper left to dark at the lower right; the outline
    // and girdle line are drawn over them afterwards.
    facet({top, left, girdle_left}, QColor(190, 242, 255));
    facet({top, girdle_left, girdle_right}, QColor(150, 222, 252));
    facet({top, girdle_right, right}, QColor(84, 170, 232));
    facet({left, bottom, girdle_left}, QColor(70, 150, 220));
    facet({girdle_left, bottom, girdle_right}, QColor(48, 118, 200));
    facet({girdle_right, bottom, right}, QColor(28, 78, 160));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(230, 250, 255, 170), 1.0));
    painter.drawPolygon(QPolygonF{top, right, bottom, left});
    painter.drawLine(left, right);

    // A sparkle on the crystal's upper edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 235));
    const QPointF spark(82, 34);
    // An eight-point star with four arms 9 pixels long and a waist of 1.6 pixels between them.
    painter.drawPolygon(QPolygonF{spark + QPointF(0, -9), spark + QPointF(1.6, -1.6),
                                  spark + QPointF(9, 0), spark + QPointF(1.6, 1.6),
                                  spark + QPointF(0, 9), spark + QPointF(-1.6, 1.6),
                                  spark + QPointF(-9, 0), spark + QPointF(-1.6, -1.6)});
    return image;
}

// Smooth one-dimensional noise: random values at a fixed spacing, cosine-interpolated, summed
// over a few octaves. Gives mountain ridges that look natural but are the same on every run.
class ridge_noise
{
public:
    ridge_noise(unsigned seed, int count)
    {
        // mt19937 is fully specified by the standard, so a given seed gives the same values, and
        // the same ridge, on every run built with the same library.
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        values_.resize(count);
        for (auto& value : values_) value = unit(random);
    }

    double at(double x) const
    {
        const auto count = static_cast<double>(values_.size());
        // Wraps x into [0, count), negative values included: with count 64, x = -1.5 gives fmod
        // -1.5, plus 64 is 62.5, so index 62 is used. The noise therefore repeats every count
        // units.
        x = std::fmod(std::fmod(x, count) + count, count);
        const auto index = static_cast<std::size_t>(x);
        // Cosine easing of the fractional part: at x = 62.5 the fraction is 0.5 and t = (1 -
        // cos(0.5π)) / 2 = 0.5, an even blend; near whole numbers t flattens, so the curve has no
        // kinks at the stored values.
        const double t = (1.0 - std::cos((x - static_cast<double>(index)) * std::numbers::pi)) / 2;
        const double a = values_[index];
        // The last value blends with the first, which keeps the wrap seamless.
        const double b = values_[(index + 1) % values_.size()];
        return a * (1 - t) + b * t;
    }

    double octaves(double x, int levels) const
    {
        double sum = 0;
        double amplitude = 1;
        double frequency = 1;
        for (int level = 0; level < levels; ++level) {
            // The offset of 17.3 per level keeps the levels from sampling matching points of the
            // same values.
            sum += at(x * frequency + level * 17.3) * amplitude;
            // Five levels sum to at most 1 + 0.5 + 0.25 + 0.125 + 0.0625 = 1.9375 in magnitude,
            // which bounds how far a ridge strays from its base.
            amplitude *= 0.5;
            frequency *= 2.1;
        }
        return sum;
    }

private:
    std::vector<double> values_;
};

QPainterPath ridge(const ridge_noise& noise, double base, double height, double scale, int width,
                   int bottom)
{
    QPainterPath path;
    path.moveTo(0, bottom);
    // Samples every 2 pixels. Screen y grows downward, so positive noise raises the ridge above
    // base. The path drops to bottom at both ends, so everything below the line is filled.
    for (int x = 0; x <= width; x += 2) {
        path.lineTo(x, base - noise.octaves(x / scale, 5) * height);
    }
    path.lineTo(width, bottom);
    path.closeSubpath();
    return path;
}

void fill_ridge(QPainter& painter, const QPainterPath& path, const QColor& top, const QColor& low,
                double y_top, double y_low)
{
    // The gradient spans y_top to y_low only; QGradient's default pad spread holds the end colours
    // above and below that band.
    QLinearGradient fill(0, y_top, 0, y_low);
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, low);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(path);
}

void soft_glow(QPainter& painter, QPointF centre, double radius, const QColor& color)
{
    QRadialGradient glow(centre, radius);
    // Fades to the same colour at zero alpha, so the glow has no visible edge.
    QColor clear = color;
    clear.setAlpha(0);
    glow.setColorAt(0.0, color);
    glow.setColorAt(1.0, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
}

// A moonlit night over layered blue mountains, dark enough that the translucent panels stay
// readable on top of it.
QImage window_background()
{
    constexpr int width = 1152;
    constexpr int height = 648;
    // RGB32 is opaque, and the sky gradient covers every pixel, so no pixel is left uninitialised.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    begin(painter);

    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(6, 9, 22));
    sky.setColorAt(0.45, QColor(16, 25, 54));
    sky.setColorAt(0.68, QColor(40, 50, 98));
    sky.setColorAt(1.0, QColor(20, 26, 56));
    painter.fillRect(image.rect(), sky);

    soft_glow(painter, {300, 200}, 420, QColor(92, 64, 160, 60));
    soft_glow(painter, {820, 300}, 480, QColor(40, 140, 170, 52));
    soft_glow(painter, {600, 430}, 520, QColor(90, 110, 200, 46));

    // A fixed seed keeps the stars and the later grain identical on every run. Both draw from this
    // one generator, so changing the star count or the order of draws also changes the grain.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int star = 0; star < 420; ++star) {
        const double x = unit(random) * width;
        // Denser towards the top, where the sky is darkest.
        const double y = std::pow(unit(random), 1.7) * height * 0.72;
        // Raising to 2.2 makes most stars dim; radius then runs from 0.35 to 1.25 and alpha from
        // 70 to 255.
        const double brightness = std::pow(unit(random), 2.2);
        const double radius = 0.35 + brightness * 0.9;
        const int alpha = static_cast<int>(70 + brightness * 185);
        // tint runs from 0 to 39, so red runs 215 to 254 and green moves half as far, 225 to 244,
        // while blue stays 255.
        const int tint = static_cast<int>(unit(random) * 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(215 + tint, 225 + tint / 2, 255, alpha));
        painter.drawEllipse(QPointF(x, y), radius, radius);
        // Only brightness above 0.82, that is u above about 0.914, gets a glow and a cross:
        // roughly 9 percent of the stars, some 36 of 420.
        if (brightness > 0.82) {
            soft_glow(painter, {x, y}, 7 + brightness * 6, QColor(200, 220, 255, 70));
            painter.setPen(QPen(QColor(220, 232, 255, 90), 0.7));
            painter.drawLine(QPointF(x - 6, y), QPointF(x + 6, y));
            painter.drawLine(QPointF(x, y - 6), QPointF(x, y + 6));
        }
    }

    // The moon, a crescent with a halo.
    const QPointF moon(930, 120);
    soft_glow(painter, moon, 150, QColor(150, 180, 255, 48));
    soft_glow(painter, moon, 70, QColor(200, 215, 255, 70));
    QPainterPath crescent;
    crescent.addEllipse(moon, 34, 34);
    QPainterPath shadow;
    // Subtracting a 31-radius disc shifted by (14, -9), up and to the right, leaves a crescent lit
    // on the lower left.
    shadow.addEllipse(moon + QPointF(14, -9), 31, 31);
    QRadialGradient moon_fill(moon + QPointF(-12, 6), 44);
    moon_fill.setColorAt(0.0, QColor(252, 250, 236));
    moon_fill.setColorAt(1.0, QColor(200, 210, 236));
    painter.setPen(Qt::NoPen);
    painter.setBrush(moon_fill);
    painter.drawPath(crescent.subtracted(shadow));

    // Separate seeds give each layer its own skyline; the farther layers use a larger scale and
    // height, so their shapes are broader and rise higher.
    const ridge_noise far_noise(7, 64), middle_noise(11, 64), near_noise(23, 64);
    const auto far_ridge = ridge(far_noise, 400, 70, 150.0, width, height);
    fill_ridge(painter, far_ridge, QColor(56, 72, 128), QColor(30, 40, 80), 320, 520);

    // The mist band from y 420 to 520 lies over the far ridge and fades out at both edges; the
    // middle ridge painted next covers it wherever that ridge rises into the band.
    QLinearGradient mist(0, 420, 0, 520);
    mist.setColorAt(0.0, QColor(140, 160, 230, 0));
    mist.setColorAt(0.5, QColor(140, 160, 230, 40));
    mist.setColorAt(1.0, QColor(140, 160, 230, 0));
    painter.fillRect(QRectF(0, 420, width, 100), mist);

    const auto middle_ridge = ridge(middle_noise, 478, 58, 110.0, width, height);
    fill_ridge(painter, middle_ridge, QColor(34, 46, 92), QColor(18, 24, 52), 410, 600);

    // A keep on the middle ridge, with a few lit windows.
    const double keep_x = 612;
    // Repeats the middle ridge's formula at x 612 with the same noise, base 478, height 58 and
    // scale 110, so the keep stands on the ridge line, sunk 6 pixels into it; changing those ridge
    // parameters means changing them here too. 612 is even, so it is one of ridge()'s sample
    // points.
    const double keep_base = 478 - middle_noise.octaves(keep_x / 110.0, 5) * 58 + 6;
    painter.setBrush(QColor(22, 30, 62));
    QPainterPath keep;
    // The main tower is 32 wide and reaches from 54 above the base to 6 below it; there is a lower
    // tower to its left and a taller, narrow one to its right that carries the spire.
    keep.addRect(QRectF(keep_x - 16, keep_base - 54, 32, 60));
    keep.addRect(QRectF(keep_x - 30, keep_base - 30, 16, 36));
    keep.addRect(QRectF(keep_x + 14, keep_base - 38, 14, 44));
    for (int merlon = 0; merlon < 4; ++merlon) {
        // Four merlons, each 5 wide at 9-pixel spacing, sit on the main tower's top at keep_base -
        // 60.
        keep.addRect(QRectF(keep_x - 16 + merlon * 9, keep_base - 60, 5, 7));
    }
    QPainterPath spire;
    spire.moveTo(keep_x + 14, keep_base - 38);
    spire.lineTo(keep_x + 21, keep_base - 62);
    spire.lineTo(keep_x + 28, keep_base - 38);
    spire.closeSubpath();
    // Drawn as one united path in the single dark brush set above.
    painter.drawPath(keep.united(spire));
    for (const QPointF window : {QPointF(keep_x - 4, keep_base - 40), QPointF(keep_x + 5, keep_base - 24),
                                 QPointF(keep_x - 24, keep_base - 20), QPointF(keep_x + 19, keep_base - 28)}) {
        // The glow is offset by (1.5, 2.5), the middle of the 3 by 5 window drawn over it.
        soft_glow(painter, window + QPointF(1.5, 2.5), 9, QColor(255, 190, 90, 70));
        painter.setBrush(QColor(255, 208, 120));
        painter.drawRect(QRectF(window, QSizeF(3, 5)));
    }

    const auto near_ridge = ridge(near_noise, 566, 44, 90.0, width, height);
    fill_ridge(painter, near_ridge, QColor(20, 27, 56), QColor(8, 11, 26), 500, height);

    // Darker corners keep the eye on the middle of the window.
    QRadialGradient vignette(QPointF(width / 2.0, height / 2.0), width * 0.72);
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 120));
    painter.fillRect(image.rect(), vignette);
    // The painter must end before the pixels are changed directly through scanLine.
    painter.end();

    // A faint grain breaks up the banding of the long, dark gradients.
    std::uniform_int_distribution<int> grain(-2, 2);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // One shift per pixel moves all three channels together by -2 to 2, clamped to 0-255,
            // nudging brightness without tinting.
            const int shift = grain(random);
            line[x] = qRgb(std::clamp(qRed(line[x]) + shift, 0, 255),
                           std::clamp(qGreen(line[x]) + shift, 0, 255),
                           std::clamp(qBlue(line[x]) + shift, 0, 255));
        }
    }
    return image;
}

// Pairs an output file name with the function that draws it; std::function holds plain functions
// and capturing lambdas alike.
struct picture
{
    const char* file;
    std::function<QImage()> draw;
};

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage, 1 a folder or file that cannot be written, and 0 that every
    // picture was saved.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates any missing parent folders.
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    // The arrows use the ink colour at alpha 230, while menu_dropdown uses ink itself, fully
    // opaque.
    const QColor arrow(226, 236, 255, 230);
    // The lambdas capture arrow by reference, and it outlives them since the list is only used
    // inside main. checkbox_radio_off is a fully transparent 12 by 12 image.
    const std::vector<picture> pictures{
        {"window_background.png", window_background},
        {"icon64.png", emblem},
        {"sort_down_arrow.png", [&] { return triangle(9, 5, {0.8, 0.8}, {8.2, 0.8}, {4.5, 4.4}, arrow); }},
        {"sort_up_arrow.png", [&] { return triangle(9, 5, {0.8, 4.2}, {8.2, 4.2}, {4.5, 0.6}, arrow); }},
        {"checkbox_on.png", check_mark},
        {"radio_on.png", radio_dot},
        {"checkbox_radio_off.png", [] { return transparent_image(12, 12); }},
        {"combobox_dropdown_off.png", [] { return chevron(false); }},
        {"combobox_dropdown_on.png", [] { return chevron(true); }},
        {"menu_dropdown.png", [&] { return triangle(9, 5, {0.8, 0.8}, {8.2, 0.8}, {4.5, 4.4}, ink); }},
        {"scrollbar_left.png", [&] { return triangle(12, 12, {7.8, 2.6}, {7.8, 9.4}, {3.6, 6.0}, arrow); }},
        {"scrollbar_right.png", [&] { return triangle(12, 12, {4.2, 2.6}, {4.2, 9.4}, {8.4, 6.0}, arrow); }},
        {"scrollbar_up.png", [&] { return triangle(12, 12, {2.6, 7.8}, {9.4, 7.8}, {6.0, 3.6}, arrow); }},
        {"scrollbar_down.png", [&] { return triangle(12, 12, {2.6, 4.2}, {9.4, 4.2}, {6.0, 8.4}, arrow); }},
        {"icon_male.png", male_sign},
        {"icon_female.png", female_sign},
        {"run_client.png", play_sign},
        {"external_link.png", external_link},
        {"show_folder.png", folder_sign},
        {"run_application.png", gear},
        {"no_game_setting.png", no_game_setting},
    };

    // Stops at the first picture that cannot be saved; files written before it stay in the folder.
    for (const auto& entry : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(entry.file));
        if (!entry.draw().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
