#include "TreeViewEx.h"

#include "CorviskTreeCtrl.h"
#include "TreeIds.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyle>

namespace {
// The height of a system edge (SM_CYEDGE).
constexpr int kEdgeHeight = 2;
}  // namespace

CTreeViewEx::CTreeViewEx(QWidget* parent) : QWidget(parent)
{
    m_combo = new QComboBox(this);  // owned by the view
    m_combo->setObjectName(QString::number(IDC_SERVER_COMBO));
    m_combo->setEditable(false);
    m_combo->setGeometry(10, 3, 128, m_combo->sizeHint().height());
    m_tree = new CCorviskTreeCtrl(this, IDC_TREE);  // owned by the view
    m_tree->setGeometry(0, 31, 148, 219);
    // Long names scroll sideways, as in a native tree, instead of being cut.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    RecalcLayout();
}

CTreeViewEx::~CTreeViewEx() = default;

void CTreeViewEx::RecalcLayout()
{
    const QRect client = rect();
    if (m_combo->count() < 2) {
        m_combo->hide();
        m_tree->setGeometry(client);
        return;
    }
    m_combo->setGeometry(10, m_combo->y(), client.width() - 20, m_combo->height());
    m_combo->show();
    const int top = std::max(m_combo->height() + 2 * kEdgeHeight + 1, 22) + 6;
    m_tree->setGeometry(0, top, client.width(), std::max(client.height() - top, 0));
}

void CTreeViewEx::resizeEvent(QResizeEvent*) { RecalcLayout(); }
