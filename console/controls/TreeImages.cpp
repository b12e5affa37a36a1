// The pictures of the tree's node images, drawn in code: a shape for what the node is and a
// badge for its state (up, down, busy, locked, disabled, a user at the terminal).
#include "TreeImageList.h"

#include "ImageCatalog.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const std::vector<int> kResources{
    138, 140, 139, 142, 253, 252, 146, 145, 147, 156, 157, 214, 278, 276, 277, 264, 265, 266, 283, 286, 285, 287, 214, 294,
    320, 321, 327, 329, 330, 336, 339, 366, 698, 370, 369, 371, 372, 385, 389, 390, 393, 394, 399, 400, 401, 402, 405, 406,
    158, 645, 648, 653, 651, 654, 652, 659, 657, 658, 665, 662, 664, 663, 660, 661, 685, 667, 686, 687, 678, 679, 680, 688,
    695, 696, 689, 690, 697, 699, 701, 700, 702, 703, 704, 706, 708, 707, 691, 692, 709, 710, 693, 713, 714, 715, 716, 721,
    720, 719, 718, 717, 732, 736, 735, 737, 738, 739, 740, 741, 751, 747, 748, 750, 755, 752, 753, 754, 759, 756, 757, 758,
    761, 760, 764, 767, 770, 768, 773, 769, 774, 771, 783, 784, 788, 787, 786, 791, 790, 789, 746, 745, 749};

// By image index: F folder, T terminal, G terminal group, S server, U user, W user group,
// D display client, C camera, K camera group, O overlay, V virtual object, ? other.
const char kShapes[] =
    "?FGFTTTTTTGSSSSTTTFSSSSTTTDDDFDFFUWUWUUUSS?DDDTT?TTDDDDDDDTTTTTTFCKDOC"
    "KCOOCCOFFFFDDDSSDDDDDOSSSSSSSSVVVVVSVVSSSSSSSSSSSSF??DDDDDVDVVTTTTTTSSS";
// The display-client kind a 'D' image stands for, so the kinds look apart: R terminal services,
// S shadow, C camera overlay, W workstation.
const char kKinds[] =
    "..........................RRR.R............RRR.....SSSSSSS.........C.."
    "...........CRS..CCCCC................................WWWWW.W...........";
// Badges: g up, r down, y between, u a user, L locked, X disabled, B locked and disabled.
const char kBadges[] =
    "...grgLL..L..rgg.r.gyr.yXX.gr.y....LLXgLXX.gryuX.yygyr.gyrXXXXBB.....L"
    "Lyyrgrg....LLLLBgygyrLgrXBLXBL.gry..r..BXLgBXLrBXL....Lgyr.rgyrgyrgygyr";

QColor ShapeColour(char shape)
{
    switch (shape) {
    case 'F': return QColor(0xE8, 0xC0, 0x50);
    case 'T': return QColor(0x40, 0x70, 0xC0);
    case 'G': return QColor(0x30, 0x90, 0x90);
    case 'S': return QColor(0x70, 0x70, 0x80);
    case 'U': case 'W': return QColor(0xB0, 0x60, 0x30);
    case 'D': return QColor(0x60, 0x40, 0xA0);
    case 'C': case 'K': return QColor(0x30, 0x30, 0x30);
    case 'O': return QColor(0x20, 0x90, 0x40);
    case 'V': return QColor(0x30, 0x60, 0x90);
    default: return QColor(0x90, 0x90, 0x90);
    }
}

void Monitor(QPainter& p, QRect r, const QColor& c)
{
    p.setBrush(c);
    p.drawRect(r.adjusted(0, 0, 0, -r.height() / 3));
    p.drawRect(QRect(r.center().x() - 2, r.bottom() - r.height() / 3 + 1, 4, r.height() / 3 - 1));
}

void Person(QPainter& p, QRect r, const QColor& c)
{
    p.setBrush(c);
    p.drawEllipse(QRect(r.center().x() - r.width() / 5, r.top(), r.width() * 2 / 5, r.height() * 2 / 5));
    p.drawRoundedRect(QRect(r.left() + 2, r.top() + r.height() / 2, r.width() - 4, r.height() / 2), 3, 3);
}

void Shape(QPainter& p, char shape, const QColor& c)
{
    p.setPen(QPen(c.darker(160), 1));
    switch (shape) {
    case 'F': {
        QPainterPath path;
        path.moveTo(1, 5);
        path.lineTo(7, 5);
        path.lineTo(9, 7);
        path.lineTo(18, 7);
        path.lineTo(18, 17);
        path.lineTo(1, 17);
        path.closeSubpath();
        p.setBrush(c);
        p.drawPath(path);
        break;
    }
    case 'T': Monitor(p, QRect(2, 2, 15, 15), c); break;
    case 'G':
        Monitor(p, QRect(1, 1, 11, 11), c.lighter(130));
        Monitor(p, QRect(7, 6, 11, 11), c);
        break;
    case 'S':
        p.setBrush(c);
        p.drawRect(5, 1, 10, 17);
        p.drawLine(7, 5, 13, 5);
        p.drawLine(7, 8, 13, 8);
        break;
    case 'U': Person(p, QRect(3, 1, 13, 17), c); break;
    case 'W':
        Person(p, QRect(0, 1, 11, 15), c.lighter(130));
        Person(p, QRect(7, 3, 12, 15), c);
        break;
    case 'C': case 'K':
        p.setBrush(c);
        p.drawRect(2, 6, 11, 8);
        p.drawPolygon(QPolygon({QPoint(13, 8), QPoint(18, 5), QPoint(18, 15), QPoint(13, 12)}));
        if (shape == 'K') p.drawRect(1, 2, 8, 4);
        break;
    case 'O':
        p.setBrush(c);
        p.drawRect(1, 3, 17, 13);
        p.setBrush(Qt::white);
        p.drawRect(9, 9, 8, 6);
        break;
    case 'V':
        p.setBrush(c);
        p.drawRect(2, 4, 15, 12);
        p.setPen(QPen(Qt::white, 1));
        p.drawText(QRect(2, 4, 15, 12), Qt::AlignCenter, "v");
        break;
    default:
        p.setBrush(c);
        p.drawEllipse(3, 3, 13, 13);
        break;
    }
}

// A display client: a screen in the kind's colour with the kind's mark on it.
void DisplayClient(QPainter& p, char kind)
{
    const QColor c = kind == 'S'   ? QColor(0x20, 0x80, 0x80)
                     : kind == 'C' ? QColor(0x30, 0x30, 0x30)
                     : kind == 'W' ? QColor(0x40, 0x80, 0x30)
                                   : ShapeColour('D');
    p.setPen(QPen(c.darker(160), 1));
    switch (kind) {
    case 'S':
        // A screen showing another screen.
        Monitor(p, QRect(2, 2, 15, 15), c);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(5, 4, 8, 5);
        break;
    case 'C':
        // A screen showing a lens.
        Monitor(p, QRect(2, 2, 15, 15), c);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(9.5, 7), 3.5, 3.5);
        p.setBrush(QColor(0x30, 0x60, 0xC0));
        p.drawEllipse(QPointF(9.5, 7), 1.5, 1.5);
        break;
    case 'W':
        // A screen beside its tower.
        Monitor(p, QRect(1, 3, 12, 13), c);
        p.setPen(QPen(c.darker(160), 1));
        p.setBrush(c.lighter(130));
        p.drawRect(14, 2, 5, 15);
        p.drawLine(15, 5, 18, 5);
        break;
    default:
        // A screen with a window's title bar.
        Monitor(p, QRect(2, 2, 15, 15), c);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(6, 7, 12, 7);
        break;
    }
}

void Badge(QPainter& p, char badge)
{
    const auto dot = [&](const QColor& c) {
        p.setPen(QPen(c.darker(150), 1));
        p.setBrush(c);
        p.drawEllipse(12, 12, 7, 7);
    };
    const auto lock = [&] {
        p.setPen(QPen(QColor(0x60, 0x50, 0x10), 1));
        p.setBrush(QColor(0xF0, 0xD0, 0x30));
        p.drawRect(12, 14, 7, 5);
        p.setBrush(Qt::NoBrush);
        p.drawArc(13, 10, 5, 8, 0, 180 * 16);
    };
    const auto cross = [&] {
        p.setPen(QPen(QColor(0xD0, 0x10, 0x10), 2));
        p.drawLine(1, 12, 7, 18);
        p.drawLine(7, 12, 1, 18);
    };
    switch (badge) {
    case 'g': dot(QColor(0x20, 0xC0, 0x20)); break;
    case 'r': dot(QColor(0xC0, 0x20, 0x20)); break;
    case 'y': dot(QColor(0xE0, 0xC0, 0x20)); break;
    case 'u': dot(QColor(0x20, 0x80, 0xF0)); break;
    case 'L': lock(); break;
    case 'X': cross(); break;
    case 'B': lock(); cross(); break;
    default: break;
    }
}

}  // namespace

const std::vector<int>& TreeImageResources()
{
    static_assert(sizeof(kShapes) == 142 && sizeof(kBadges) == 142 && sizeof(kKinds) == 142);
    static const bool registered = [] {
        CImageCatalog& catalog = CImageCatalog::Instance();
        for (size_t index = kResources.size(); index-- > 0;) {
            const char shape = kShapes[index];
            const char badge = kBadges[index];
            const char kind = kKinds[index];
            catalog.Register(kResources[index], QSize(20, 20), [shape, badge, kind](QPainter& p, QSize) {
                p.setRenderHint(QPainter::Antialiasing);
                if (shape == 'D')
                    DisplayClient(p, kind);
                else
                    Shape(p, shape, ShapeColour(shape));
                Badge(p, badge);
            });
        }
        return true;
    }();
    (void)registered;
    return kResources;
}

std::vector<int> VCenterPickerImages()
{
    TreeImageResources();
    return {739, 732, 140, 735, 740};
}
