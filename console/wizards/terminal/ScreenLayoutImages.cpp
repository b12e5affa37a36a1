/*
 * Turns each arrangement of the layout catalogue, and each of its groupings, into a picture in the
 * shared image catalogue. Place works out the rectangles once, at registration, by loading the
 * arrangement into a layout and asking the geometry for its monitors and screens. Draw paints
 * later from that stored result. A null grouping stands for the plain arrangement, which has no
 * screens and is drawn in the unlettered style.
 */
#include "ScreenLayoutImages.h"

#include "ImageCatalog.h"
#include "ScreenLayoutCatalogue.h"
#include "ScreenLayoutGeometry.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

constexpr int kPictureSize = 96;
constexpr int kMargin = 6;

// The monitors at 4:3 and the screens of the grouping (none for the arrangement picture), in
// picture coordinates.
struct Picture
{
    std::vector<QRectF> monitors;
    std::vector<QRectF> screens;
};

Picture Place(const ScreenArrangement& arrangement, const char* grouping)
{
    CScreenLayoutGeometry geometry;
    // Only the 4:3 proportion counts, since the result is scaled to the picture afterwards.
    for (int monitor = 1; monitor <= kMaxMonitors; ++monitor) geometry.SetMonitorSize(monitor, 4, 3);
    CScreenLayout layout;
    SetArrangementPlacement(layout, arrangement);
    const std::vector<uint32_t> masks = grouping ? GroupingMasks(grouping) : std::vector<uint32_t>{};
    layout.Init(arrangement.id, -1, arrangement.monitors, int(masks.size()));
    // Screens are numbered from 1, the masks from 0: masks[0] belongs to screen 1.
    for (size_t screen = 0; screen < masks.size(); ++screen) layout.SetScreenMonitors(int(screen + 1), masks[screen]);
    // The largest right and bottom edges are used as width and height below, which is right only
    // for a layout that starts at 0,0.
    geometry.AnchorAtOrigin(layout);
    CScreenLayoutGeometry::Rects rects;
    geometry.GetMonitorRects(layout, rects);
    int width = 0, height = 0;
    for (int i = 0; i < arrangement.monitors; ++i) {
        width = std::max(width, rects[size_t(i)].right);
        height = std::max(height, rects[size_t(i)].bottom);
    }
    // The tighter direction sets the scale and the rest is centred. Two 4 x 3 monitors side by
    // side measure 8 x 3: the scale is min(84 / 8, 84 / 3) = 10.5, the drawing 84 x 31.5 and its
    // origin (6, 32.25).
    const double scale = std::min((kPictureSize - 2.0 * kMargin) / width, (kPictureSize - 2.0 * kMargin) / height);
    const QPointF origin((kPictureSize - width * scale) / 2, (kPictureSize - height * scale) / 2);
    const auto toPicture = [&](const CRectEx& r) {
        return QRectF(origin + QPointF(r.left * scale, r.top * scale), QSizeF((r.right - r.left) * scale, (r.bottom - r.top) * scale));
    };
    Picture picture;
    for (int i = 0; i < arrangement.monitors; ++i) picture.monitors.push_back(toPicture(rects[size_t(i)]));
    for (size_t screen = 0; screen < masks.size(); ++screen) {
        CRectEx rect;
        geometry.GetScreenRect(int(screen + 1), layout, rect);
        // Screens use the same scale and origin as the monitors, so they lie exactly over them.
        picture.screens.push_back(toPicture(rect));
    }
    return picture;
}

void Draw(QPainter& p, const Picture& picture, bool lettered)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, kPictureSize, kPictureSize), Qt::white);
    QFont font = p.font();
    font.setPixelSize(lettered ? 8 : 11);
    font.setBold(!lettered);
    p.setFont(font);
    for (size_t i = 0; i < picture.monitors.size(); ++i) {
        // Insetting each monitor by 1.5 leaves a gap of 3 between neighbours.
        const QRectF screen = picture.monitors[i].adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(lettered ? QColor(235, 235, 235) : QColor(170, 200, 235));
        p.drawRect(screen);
        p.setPen(QColor(40, 40, 40));
        // With letters, the monitor number moves to the corner and leaves the middle to the
        // screen's letter.
        const QRectF corner = lettered ? QRectF(screen.topLeft() + QPointF(2, 1), QSizeF(10, 10)) : screen;
        p.drawText(corner, lettered ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter, QString::number(i + 1));
    }
    if (!lettered) return;
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    for (size_t i = 0; i < picture.screens.size(); ++i) {
        // The larger inset keeps the screen's outline inside the monitors' edges, and the
        // translucent fill lets their numbers show through.
        const QRectF screen = picture.screens[i].adjusted(3, 3, -3, -3);
        p.setPen(QPen(QColor(0, 90, 190), 2));
        p.setBrush(QColor(0, 90, 190, 40));
        p.drawRoundedRect(screen, 3, 3);
        // Screen 1 is lettered A, screen 2 B.
        p.drawText(screen, Qt::AlignCenter, QString(QChar('A' + int(i))));
    }
}

// Pages register at every build; a picture already there is not placed again.
void Register(CImageCatalog& catalog, int id, const ScreenArrangement& arrangement, const char* grouping)
{
    if (catalog.Has(id)) return;
    const bool lettered = grouping != nullptr;
    // The rectangles are captured by value, so drawing needs neither the arrangement nor the
    // grouping again. The size passed in is ignored; the drawing is in fixed 96 x 96 coordinates.
    catalog.Register(id, QSize(kPictureSize, kPictureSize),
                     [picture = Place(arrangement, grouping), lettered](QPainter& p, QSize) { Draw(p, picture, lettered); });
}

}  // namespace

void RegisterScreenLayoutImages()
{
    CImageCatalog& catalog = CImageCatalog::Instance();
    for (const ScreenArrangement& arrangement : ScreenLayoutCatalogue()) {
        Register(catalog, arrangement.id, arrangement, nullptr);
        for (const auto& [id, grouping] : arrangement.groupings) Register(catalog, id, arrangement, grouping);
    }
}
