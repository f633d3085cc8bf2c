// Draws the shipped pictures and synthesises the shipped sound effects, and writes the
// soundboard's property list. The output is committed under resources/; run this again after
// changing a drawing:
//
//     quilloras-generate-assets <source tree>/resources
//
// Everything is drawn or computed here; nothing is downloaded or copied from elsewhere.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The resources directory. main sets it before any drawing starts, and each path written is built
// from it.
QString gOut;

/// One drawing at its size in points and at twice that, for screens at scale 2.
struct Drawing {
    // For a drawing of w by h points, x1 has w by h pixels and x2 has 2w by 2h.
    QImage x1, x2;
};

// Written paths go to standard output and failures to standard error, so the output doubles as a
// list of the files made.
bool saveOne(const QImage& image, const QString& name) {
    const QString path = gOut + "/images/" + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

/// "name.png" and "name@2x.png".
bool save(const Drawing& drawing, const QString& name) {
    QString twice = name;
    twice.insert(name.lastIndexOf('.'), "@2x");
    return saveOne(drawing.x1, name) && saveOne(drawing.x2, twice);
}

/// Draws at 4x and scales down to 1x and 2x: smooth edges at the small sizes the screens use,
/// and as sharp at scale 2.
Drawing draw(int w, int h, const std::function<void(QPainter&, double, double)>& paint) {
    constexpr int k = 4;
    // A 30 x 30 picture is painted on 120 x 120 pixels and then reduced to 30 and to 60.
    QImage big(w * k, h * k, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this the unpainted parts would not be
    // transparent.
    big.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read for scaling.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Lets the paint callbacks work in points: their coordinates, pen widths and font sizes
        // all grow by four.
        p.scale(k, k);
        paint(p, w, h);
    }
    auto at = [&](int scale) {
        // Both sizes are made from the large image, not the small one from the middle one, so each
        // is smoothed only once.
        return big.scaled(w * scale, h * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    };
    return {at(1), at(2)};
}

QPainterPath triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

/// A glossy round button face.
void roundFace(QPainter& p, QRectF r, QColor base) {
    // The bright spot sits a quarter of the height above the middle. For the 32-point buttons the
    // face is 29 wide, so the light centres on (16, 8.75) and reaches its darkest colour 21.75
    // away.
    QRadialGradient g(r.center() - QPointF(0, r.height() * 0.25), r.width() * 0.75);
    g.setColorAt(0.0, base.lighter(150));
    g.setColorAt(1.0, base.darker(140));
    // The rim is 1/24 of the width and straddles the edge, so half of it lies outside the
    // rectangle. Callers inset the face by 1 to 2 points to keep it inside the picture. Pen and
    // brush stay changed afterwards, so callers set their own before drawing the symbol.
    p.setPen(QPen(QColor(255, 255, 255, 180), r.width() / 24.0));
    p.setBrush(g);
    p.drawEllipse(r);
}

// --- pictures ---------------------------------------------------------------------------

void pictures() {
    // Disclosure arrow of the list rows.
    save(draw(12, 16,
              [](QPainter& p, double w, double h) {
                  p.setPen(QPen(QColor(0xb8, 0xb8, 0xb8), 2.6, Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin));
                  // An open line of three points, so only the two slanted strokes appear.
                  p.drawPolyline(
                      QPolygonF({QPointF(3, 2.5), QPointF(w - 3.5, h / 2), QPointF(3, h - 2.5)}));
              }),
         "arrow.png");

    // Tab pictures: white silhouettes on transparent.
    save(draw(30, 30,
              [](QPainter& p, double, double) { // browse: a magnifier over a grid
                  p.setPen(Qt::NoPen);
                  p.setBrush(QColor(255, 255, 255, 110));
                  // Squares of 7 at a spacing of 9 cover 3 to 10 and 12 to 19; the lens drawn
                  // next, from 11 to 22, rings the lower right one.
                  for (int r = 0; r < 2; ++r)
                      for (int c = 0; c < 2; ++c)
                          p.drawRoundedRect(QRectF(3 + c * 9, 3 + r * 9, 7, 7), 1.5, 1.5);
                  p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap));
                  p.setBrush(Qt::NoBrush);
                  p.drawEllipse(QRectF(11, 11, 11, 11));
                  // The lens has its centre at 16.5 and a radius of 5.5, so its rim crosses the
                  // diagonal near 20.4, where the handle begins.
                  p.drawLine(QPointF(20.5, 20.5), QPointF(27, 27));
              }),
         "browse.png");
    save(draw(30, 30,
              [](QPainter& p, double w, double) { // my stuff: a star
                  QPainterPath star;
                  // Ten corners 36 degrees apart, alternating between the outer radius 13 and the
                  // inner 5.5. The first is at -90 degrees, which is up because y grows downwards:
                  // (15, 3). The lower tips reach only about y = 26.5, so the centre is put at 16
                  // instead of 15 to make the star look centred.
                  for (int i = 0; i < 10; ++i) {
                      const double a = -kPi / 2 + i * kPi / 5;
                      const double r = i % 2 ? 5.5 : 13.0;
                      const QPointF pt(w / 2 + r * std::cos(a), 16 + r * std::sin(a));
                      i ? star.lineTo(pt) : star.moveTo(pt);
                  }
                  star.closeSubpath();
                  p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                  p.setBrush(Qt::white);
                  p.drawPath(star);
              }),
         "myStuff.png");
    save(draw(30, 30,
              [](QPainter& p, double, double) { // help: a question mark in a ring
                  p.setPen(QPen(Qt::white, 2.5));
                  p.setBrush(Qt::NoBrush);
                  p.drawEllipse(QRectF(2.5, 2.5, 25, 25));
                  // Qt substitutes another family if this one is not installed, and the picture
                  // then comes out different.
                  QFont f("DejaVu Sans");
                  f.setBold(true);
                  f.setPixelSize(18);
                  p.setFont(f);
                  // The text box sits one point lower than the ring, which moves the glyph down by
                  // the same amount.
                  p.drawText(QRectF(2.5, 3.5, 25, 25), Qt::AlignCenter, "?");
              }),
         "help.png");

    // Playback panel buttons.
    save(draw(32, 32,
              [](QPainter& p, double w, double h) {
                  roundFace(p, QRectF(1.5, 1.5, w - 3, h - 3), QColor(0x3a, 0x3a, 0x3a));
                  p.setPen(Qt::NoPen);
                  p.setBrush(Qt::white);
                  p.drawRoundedRect(QRectF(10.5, 10.5, 11, 11), 1.5, 1.5);
              }),
         "icon_stop.png");
    save(draw(32, 32,
              [](QPainter& p, double w, double h) {
                  roundFace(p, QRectF(1.5, 1.5, w - 3, h - 3), QColor(0x3a, 0x3a, 0x3a));
                  p.setPen(Qt::NoPen);
                  p.setBrush(Qt::white);
                  // The corners average to x = 16.3, so the weight of the triangle, not its
                  // bounding box, is centred on the face. The other play symbols are placed the
                  // same way.
                  p.drawPath(triangle({12.5, 9}, {24, 16}, {12.5, 23}));
              }),
         "icon_play.png");

    // Accessory button of the favourites rows.
    save(draw(26, 26,
              [](QPainter& p, double w, double h) {
                  roundFace(p, QRectF(1, 1, w - 2, h - 2), QColor(0x2e, 0xa0, 0x3c));
                  p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
                  p.drawLine(QPointF(w / 2, 7), QPointF(w / 2, h - 7));
                  p.drawLine(QPointF(7, h / 2), QPointF(w - 7, h / 2));
              }),
         "plus.png");

    // Accessory button of the tone rows of a category: record your voice over the tone.
    save(draw(26, 26,
              [](QPainter& p, double w, double h) {
                  roundFace(p, QRectF(1, 1, w - 2, h - 2), QColor(0xc4, 0x2b, 0x22));
                  p.setPen(Qt::NoPen);
                  p.setBrush(Qt::white);
                  p.drawRoundedRect(QRectF(w / 2 - 3, 5.5, 6, 10), 3, 3); // the capsule
                  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
                  p.setBrush(Qt::NoBrush);
                  // Angles are in sixteenths of a degree, counter-clockwise from three o'clock:
                  // from 200 to 340 degrees, the lower part of the circle. Its lowest point is y =
                  // 18, where the stem starts.
                  p.drawArc(QRectF(w / 2 - 5.5, 7, 11, 11), 200 * 16, 140 * 16); // the holder
                  p.drawLine(QPointF(w / 2, 18), QPointF(w / 2, h - 5.5));       // the stem
                  p.drawLine(QPointF(w / 2 - 3.5, h - 5.5), QPointF(w / 2 + 3.5, h - 5.5));
              }),
         "microphone.png");

    // Row picture of a tone.
    save(draw(30, 30,
              [](QPainter& p, double w, double h) {
                  QLinearGradient g(0, 0, 0, h);
                  g.setColorAt(0, QColor(0x4a, 0x90, 0xe2));
                  g.setColorAt(1, QColor(0x1c, 0x4f, 0x9c));
                  p.setPen(Qt::NoPen);
                  p.setBrush(g);
                  p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 6, 6);
                  p.setBrush(Qt::white);
                  p.drawPath(triangle({11, 8}, {22, 15}, {11, 22}));
              }),
         "playSide.png");

    // Big buttons of the preview and record screens.
    save(draw(64, 64,
              [](QPainter& p, double w, double h) {
                  roundFace(p, QRectF(2, 2, w - 4, h - 4), QColor(0x2e, 0xa0, 0x3c));
                  p.setPen(Qt::NoPen);
                  p.setBrush(Qt::white);
                  p.drawPath(triangle({25, 18}, {47, 32}, {25, 46}));
              }),
         "play.png");
    save(draw(64, 64,
              [](QPainter& p, double w, double h) {
                  roundFace(p, QRectF(2, 2, w - 4, h - 4), QColor(0x55, 0x55, 0x5a));
                  p.setPen(Qt::NoPen);
                  p.setBrush(Qt::white);
                  p.drawRoundedRect(QRectF(21, 21, 22, 22), 3, 3);
              }),
         "stop.png");
    save(draw(64, 64,
              [](QPainter& p, double w, double h) {
                  roundFace(p, QRectF(2, 2, w - 4, h - 4), QColor(0x44, 0x44, 0x48));
                  // The highlight centre is 5 points up and to the left of the disc's centre. The
                  // far edge of the disc is 14 + 5 = 19 away, beyond the radius of 16, and keeps
                  // the last colour.
                  QRadialGradient g(QPointF(w / 2 - 3, h / 2 - 4), 16);
                  g.setColorAt(0, QColor(0xff, 0x6b, 0x5e));
                  g.setColorAt(1, QColor(0xc4, 0x16, 0x10));
                  p.setPen(Qt::NoPen);
                  p.setBrush(g);
                  p.drawEllipse(QPointF(w / 2, h / 2), 14, 14);
              }),
         "record.png");
}

// --- soundboard ---------------------------------------------------------------------------

struct Effect {
    const char* name; // picture "<name>.png", sound "<name>.wav"
    const char* label;
    QColor colour;
    std::function<void(QPainter&)> glyph; // drawn in a 40 x 40 box
    std::function<double(double t)> wave; // sample at time t (s), about -1..1
    // Length of the sound; at 22050 samples a second, 0.25 s gives 5512 samples. Some waves have
    // their fade-out tied to this number, so change both together.
    double seconds;
};

/// Deterministic noise, the same on every run.
double noise() {
    // The state lives on between calls, so the samples of an effect depend on how many were drawn
    // before it. Reordering the effects, or changing the length of a noisy one, alters the noise
    // in those that follow.
    static std::uint32_t state = 0x1234567u;
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^23 lie in 0 to just under 2, so the result is from -1 to just
    // under 1.
    return (state >> 8) / double(1u << 23) - 1.0;
}

// A straight rise over the attack time multiplied by a decay that runs from t = 0, not from the
// end of the attack. After one decay time about 37 percent is left.
double env(double t, double attack, double decay) {
    return (t < attack ? t / attack : 1.0) * std::exp(-t / decay);
}

// Writes a 44-byte header followed by 16-bit mono samples.
bool writeWave(const QString& path, const std::vector<std::int16_t>& samples, int rate) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // WAV numbers are little-endian; writing them byte by byte gives the same file whatever the
    // byte order of the host.
    auto u32 = [&](std::uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        f.write(b, 4);
    };
    auto u16 = [&](std::uint16_t v) {
        const char b[2] = {char(v), char(v >> 8)};
        f.write(b, 2);
    };
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, plus the samples.
    u32(36 + data);
    f.write("WAVEfmt ", 8);
    // Length of the format fields that follow, up to the bits per sample.
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<std::uint32_t>(rate));
    // Bytes per second: 22050 samples of 2 bytes are 44100. The next two values are the bytes per
    // sample frame and the bits per sample.
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(data);
    for (std::int16_t s : samples)
        u16(static_cast<std::uint16_t>(s));
    return f.error() == QFile::NoError;
}

// Works in two passes: the wave is computed in full to find its loudest sample, then scaled by it.
// The waves therefore need no exact level of their own, and sums of several tones cannot overflow.
bool sound(const Effect& e) {
    constexpr int rate = 22050;
    const int n = static_cast<int>(e.seconds * rate);
    std::vector<double> raw(n);
    // Not zero, so that a silent wave does not cause a division by zero below.
    double peak = 1e-9;
    for (int i = 0; i < n; ++i) {
        raw[i] = e.wave(double(i) / rate);
        peak = std::max(peak, std::abs(raw[i]));
    }
    std::vector<std::int16_t> samples(n);
    const int fade = rate / 200; // 5 ms at both ends: no clicks
    for (int i = 0; i < n; ++i) {
        // Grows from 0 at either end to 1 over 110 samples; the first and the last sample are
        // exactly 0.
        double edge = std::min(1.0, std::min(i, n - 1 - i) / double(fade));
        // The loudest sample can reach 0.8 * 32767, about 26214, which leaves headroom below the
        // 16-bit limit.
        samples[i] = static_cast<std::int16_t>(std::lround(raw[i] / peak * 0.8 * edge * 32767));
    }
    const QString path = gOut + "/sounds/" + e.name + ".wav";
    if (!writeWave(path, samples, rate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

Drawing soundboardPicture(const Effect& e) {
    // Capturing by reference is fine because draw() calls the function before it returns.
    return draw(90, 50, [&](QPainter& p, double w, double h) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, e.colour.lighter(135));
        g.setColorAt(1, e.colour.darker(135));
        p.setPen(QPen(QColor(255, 255, 255, 150), 1.2));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 9, 9);
        // The glyph draws in its own box, moved to (4, 5). Restoring undoes the shift and whatever
        // pen and brush the glyph set, so the label is placed in picture coordinates.
        p.save();
        p.translate(4, 5);
        e.glyph(p);
        p.restore();
        QFont f("DejaVu Sans");
        f.setBold(true);
        const QRectF box(41, 0, w - 44, h);
        // Tries 12 down to 8 and stops at the first size that fits the 46 points of the box. If
        // none does, the font is left at 8.
        for (int size = 12; size > 7; --size) { // the longer labels a little smaller
            f.setPixelSize(size);
            if (QFontMetricsF(f).horizontalAdvance(e.label) <= box.width())
                break;
        }
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, e.label);
    });
}

// The order of this table matters twice: it gives each effect its number in the property list, and
// it decides which part of the shared noise sequence each noisy wave receives.
std::vector<Effect> effects() {
    // Each glyph captures this pen by value because the functions are called after effects() has
    // returned.
    const QPen line(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return {
        {"jingle_bell", "Bell", QColor(0xd4, 0xa0, 0x17),
         [line](QPainter& p) {
             QPainterPath bell;
             bell.moveTo(8, 30);
             bell.cubicTo(12, 28, 10, 8, 18, 7);
             bell.cubicTo(26, 8, 24, 28, 28, 30);
             bell.closeSubpath();
             p.setPen(line);
             p.setBrush(QColor(255, 255, 255, 200));
             p.drawPath(bell);
             p.drawEllipse(QPointF(18, 33), 2.5, 2.5);
         },
         [](double t) {
             // Four sine tones with separate decays. The two highest die away first, so the strike
             // is bright and the ring settles on the 880 Hz tone.
             double s = 0;
             for (auto [f, a, d] : {std::tuple{880.0, 1.0, 0.5},
                                    {2211.0, 0.5, 0.25},
                                    {3180.0, 0.3, 0.15},
                                    {1320.0, 0.4, 0.35}})
                 s += a * std::sin(2 * kPi * f * t) * env(t, 0.002, d);
             return s;
         },
         1.0},
        {"jingle_drum", "Drum", QColor(0xb0, 0x3a, 0x2e),
         [line](QPainter& p) {
             p.setPen(line);
             p.setBrush(QColor(255, 255, 255, 60));
             p.drawEllipse(QRectF(5, 10, 26, 9));
             p.drawLine(QPointF(5, 14.5), QPointF(5, 28));
             p.drawLine(QPointF(31, 14.5), QPointF(31, 28));
             // From 180 to 360 degrees is the lower half of the ellipse: the bottom rim seen from
             // above.
             p.drawArc(QRectF(5, 23, 26, 9), 180 * 16, 180 * 16);
             p.drawLine(QPointF(10, 3), QPointF(18, 12));
             p.drawLine(QPointF(28, 3), QPointF(21, 12));
         },
         [](double t) {
             // 180 Hz falling to 60 Hz: the phase is the integral of that pitch.
             const double phase = 2 * kPi * (60 * t + 120 * 0.04 * (1 - std::exp(-t / 0.04)));
             // The noise fades in 0.03 s against 0.18 s for the tone, so it is heard only as the
             // hit of the stick.
             return std::sin(phase) * env(t, 0.001, 0.18) + 0.35 * noise() * env(t, 0.0005, 0.03);
         },
         0.6},
        {"jingle_horn", "Horn", QColor(0x2e, 0x7d, 0x32),
         [line](QPainter& p) {
             QPainterPath horn;
             horn.moveTo(4, 17);
             horn.lineTo(16, 17);
             horn.lineTo(30, 8);
             horn.lineTo(30, 30);
             horn.lineTo(16, 21);
             horn.lineTo(4, 21);
             horn.closeSubpath();
             p.setPen(line);
             p.setBrush(QColor(255, 255, 255, 200));
             p.drawPath(horn);
         },
         [](double t) {
             // Two notes with a rest between them: 0 to 0.22 s and 0.28 to 0.55 s.
             const bool first = t < 0.22;
             const bool second = t > 0.28 && t < 0.55;
             if (!first && !second)
                 return 0.0;
             // Time since the start of the current note, so both notes share the same rise and
             // fall.
             const double local = first ? t : t - 0.28;
             const double f = first ? 330.0 : 262.0;
             double s = 0;
             // Six harmonics, each weaker in proportion to its number, give a reedy tone where a
             // single sine would sound like a flute.
             for (int h = 1; h <= 6; ++h)
                 s += std::sin(2 * kPi * f * h * t) / h;
             // Rises over 20 ms and falls over the last 30 ms. The falling part reaches zero at
             // the note's own length, 0.22 or 0.55 - 0.28 = 0.27, so these numbers must match the
             // limits above.
             return s * std::min(1.0, local / 0.02) *
                    std::min(1.0, ((first ? 0.22 : 0.27) - local) / 0.03);
         },
         0.6},
        {"jingle_laser", "Laser", QColor(0x6a, 0x1b, 0x9a),
         [line](QPainter& p) {
             p.setPen(line);
             p.drawLine(QPointF(4, 30), QPointF(30, 6));
             p.drawLine(QPointF(10, 33), QPointF(33, 13));
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(31, 8), 3, 3);
         },
         [](double t) {
             // The integral of a pitch falling by 3600 Hz per second: 2200 Hz at the start and
             // 2200 - 3600 * 0.45 = 580 Hz at the end.
             const double phase = 2 * kPi * (2200 * t - 0.5 * 3600 * t * t);
             // Only the sign of the sine is used, which makes a square wave with its harsher
             // sound.
             return (std::sin(phase) > 0 ? 0.6 : -0.6) * env(t, 0.002, 0.25);
         },
         0.45},
        {"jingle_boing", "Boing", QColor(0x00, 0x83, 0x8f),
         [line](QPainter& p) {
             p.setPen(line);
             QPainterPath spring;
             spring.moveTo(6, 32);
             // Each curve starts where the last one ended and finishes 4.5 higher, bulging to the
             // right: from y = 32 to 27 and, after the sixth, 4.5.
             for (int i = 0; i < 6; ++i)
                 spring.cubicTo(30, 30 - i * 4.5, 30, 27 - i * 4.5, 6, 27 - i * 4.5);
             p.drawPath(spring);
         },
         [](double t) {
             // Swings by up to a quarter, 11 times a second, and dies out with the sound. It
             // scales the phase of the 180 Hz tone.
             const double wobble = 1 + 0.25 * std::sin(2 * kPi * 11 * t) * std::exp(-t / 0.3);
             // The squared term adds a steady rise in pitch of 600 Hz per second, 480 Hz by the
             // end.
             const double phase = 2 * kPi * 180 * t * wobble + 2 * kPi * 300 * t * t;
             return std::sin(phase) * env(t, 0.003, 0.35);
         },
         0.8},
        {"jingle_whistle", "Whistle", QColor(0x15, 0x65, 0xc0),
         [line](QPainter& p) {
             p.setPen(line);
             p.setBrush(QColor(255, 255, 255, 200));
             p.drawEllipse(QRectF(4, 14, 18, 18));
             p.drawRect(QRectF(13, 14, 19, 7));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(22, 2, 10, 10), 0, 180 * 16);
         },
         [](double t) {
             const double vib = 25 * std::sin(2 * kPi * 7 * t);
             // The pitch climbs from 1400 Hz by 1400 Hz per second, to 2380 Hz at 0.7 s. The
             // vibrato shifts the phase by up to 2.5 radians seven times a second, about 17.5 Hz
             // either way.
             const double phase = 2 * kPi * (1400 * t + 700 * t * t) + vib / 10;
             // The 0.7 is the length given below; with a longer sound this factor would turn
             // negative after that time. The breath noise has no envelope here and relies on the
             // fade in sound().
             return std::sin(phase) * std::min(1.0, t / 0.05) * std::min(1.0, (0.7 - t) / 0.1) +
                    0.05 * noise();
         },
         0.7},
        {"jingle_pop", "Pop", QColor(0xe6, 0x51, 0x00),
         [line](QPainter& p) {
             p.setPen(line);
             for (int i = 0; i < 8; ++i) {
                 // Eight rays 45 degrees apart, each from 7 to 14 points from the centre.
                 const double a = i * kPi / 4;
                 p.drawLine(QPointF(18 + 7 * std::cos(a), 18 + 7 * std::sin(a)),
                            QPointF(18 + 14 * std::cos(a), 18 + 14 * std::sin(a)));
             }
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(18, 18), 3.5, 3.5);
         },
         [](double t) {
             // The pitch drops from 900 Hz by 6000 Hz per second and would reach zero at 0.15 s,
             // but by then the envelope is down to e^-5, under one percent.
             const double phase = 2 * kPi * (900 * t - 0.5 * 6000 * t * t);
             return std::sin(phase) * env(t, 0.0005, 0.03) + 0.6 * noise() * env(t, 0.0002, 0.008);
         },
         0.25},
        {"jingle_chime", "Chime", QColor(0xad, 0x14, 0x57),
         [line](QPainter& p) {
             p.setPen(line);
             p.drawLine(QPointF(4, 5), QPointF(32, 5));
             for (int i = 0; i < 3; ++i) {
                 const double x = 9 + i * 9;
                 p.drawLine(QPointF(x, 5), QPointF(x, 9));
                 p.setBrush(QColor(255, 255, 255, 210));
                 // The tubes are 14, 18 and 22 long and hang at x = 9, 18 and 27.
                 p.drawRoundedRect(QRectF(x - 2.5, 9, 5, 14 + i * 4), 2, 2);
             }
         },
         [](double t) {
             double s = 0;
             const double notes[] = {523.25, 659.25, 783.99, 1046.5};
             for (int i = 0; i < 4; ++i) {
                 // The notes start at 0, 0.12, 0.24 and 0.36 s and ring on over one another.
                 const double start = i * 0.12;
                 // Before its start a note would get a negative time, for which the envelope is
                 // not zero, and it would be heard too early.
                 if (t >= start)
                     s += std::sin(2 * kPi * notes[i] * (t - start)) * env(t - start, 0.003, 0.4) +
                          0.2 * std::sin(2 * kPi * notes[i] * 2.76 * (t - start)) *
                              env(t - start, 0.002, 0.1);
             }
             return s;
         },
         1.1},
    };
}

bool soundboard() {
    bool ok = true;
    QString plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                    "<plist version=\"1.0\">\n<dict>\n";
    const std::vector<Effect> all = effects();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Effect& e = all[i];
        // &= evaluates its right side even after a failure, so one file that cannot be written
        // does not keep the others from being made.
        ok &= save(soundboardPicture(e), QString(e.name) + ".png");
        ok &= sound(e);
        // Keys count from 1: the first effect gives image1 with "jingle_bell.png" and sound1 with
        // "jingle_bell", without an extension. Names go in unescaped, so they must not contain XML
        // special characters.
        plist +=
            QString("\t<key>image%1</key>\n\t<string>%2.png</string>\n").arg(i + 1).arg(e.name);
        plist += QString("\t<key>sound%1</key>\n\t<string>%2</string>\n").arg(i + 1).arg(e.name);
    }
    plist += "</dict>\n</plist>\n";
    QFile f(gOut + "/JingliesSoundboard.plist");
    if (!f.open(QIODevice::WriteOnly) || f.write(plist.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write the soundboard list\n");
        return false;
    }
    std::printf("%s\n", qPrintable(f.fileName()));
    return ok;
}

} // namespace

// Returns 2 for wrong usage and 1 when a picture, sound or the list of the soundboard cannot be
// written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources directory>\n", argv[0]);
        return 2;
    }
    // Lets the tool run without a display; a platform already set in the environment is kept. It
    // has to happen before the application object is created, which reads the variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text drawing need the application object to exist.
    QGuiApplication app(argc, argv);
    gOut = QString::fromLocal8Bit(argv[1]);
    // QImage and QFile do not create missing directories; for existing ones mkpath does nothing.
    QDir().mkpath(gOut + "/images");
    QDir().mkpath(gOut + "/sounds");
    pictures();
    return soundboard() ? 0 : 1;
}
