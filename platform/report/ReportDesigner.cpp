/*
 * Lets the user edit a copy of a report template on a canvas, with a property panel and lists of
 * fields and variables beside it. m_doc is the state that counts: edits write to it and call
 * changed(), which marks it modified and queues rebuildScene(), so canvas items are short-lived
 * pictures of it. BandItem and ObjectItem report clicks and finished drags to the designer and
 * leave the document alone. The selection is a pair of indexes, m_band and m_object, with -1 for
 * none, so an edit that inserts, removes or reorders must correct them before it calls changed().
 */
#include "platform/report/ReportDesigner.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/Barcode.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/PageSetupDialog.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportUi.h"
#include "platform/report/TextMetrics.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace aq::report {

namespace {

constexpr double kCaption = 5.0; // mm: the strip above a band with its name
constexpr double kGap = 1.5;
constexpr double kGrip = 1.8;    // mm: the resize corner of an object, the height edge of a band
// Millimetres: the grid that drags round to, and the distance of one arrow key press.
constexpr double kSnap = 0.5;

// Rounds to the nearest half millimetre: 7.3 / 0.5 is 14.6, which rounds to 15 and gives 7.5.
double snap(double v) { return std::round(v / kSnap) * kSnap; }

FontSpec captionFont()
{
    FontSpec f;
    f.size = 8;
    return f;
}

} // namespace

class DesignScene : public QGraphicsScene {
public:
    DesignScene(ReportDesigner* d, QObject* parent) : QGraphicsScene(parent), designer(d) {}
    ReportDesigner* designer;
};

namespace {

// An object on the canvas: drawn as it will print (with its expressions as
// text); dragged to move, dragged by its bottom-right corner to resize.
class ObjectItem : public QGraphicsItem {
public:
    // Keeps its own copy of the object, so painting does not reach into the document's lists. The
    // two indexes hold only until the next structural edit, after which the rebuild makes new
    // items.
    ObjectItem(ReportDesigner* d, const PreparedReport* pictures, int band, int object, const ReportObject& o)
        : m_d(d), m_pictures(pictures), m_band(band), m_object(object), m_obj(o), m_size(o.rect.size())
    {
        // The item is a child of its band's item, so the object's rectangle can be used directly
        // as a position relative to the band.
        setPos(o.rect.topLeft());
        setAcceptHoverEvents(true);
    }
    QRectF boundingRect() const override
    {
        // A line may have height 0. The floor of 0.5 gives a 40 by 0 line an area of 41 by 1.5,
        // which can still be hit with the mouse.
        const double w = std::max(m_size.width(), 0.5);
        const double h = std::max(m_size.height(), 0.5);
        return QRectF(-0.5, -0.5, w + 1, h + 1);
    }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        // The object is described as a prepared one, so the same PageRenderer that paints finished
        // pages draws it here. Its rectangle starts at 0,0 because the painter already works in
        // item coordinates.
        PreparedObject po;
        po.kind = m_obj.kind == ObjectKind::Money ? ObjectKind::Text : m_obj.kind;
        po.rect = QRectF(QPointF(0, 0), m_size);
        po.style = m_obj.style;
        po.keepAspect = m_obj.keepAspect;
        po.barcodeType = m_obj.barcodeType;
        po.showText = m_obj.showText;
        po.diagonalUp = m_obj.diagonalUp;
        // A ticked box shows the mark's size and colour; the real state is known only once data is
        // there.
        po.checked = true;
        po.clip = true;
        po.text = m_obj.text;
        // An expression in brackets has no value at design time, and a barcode needs something to
        // encode, so sample digits are drawn. Fixed text without brackets is shown as it is.
        if (m_obj.kind == ObjectKind::Barcode && (po.text.isEmpty() || po.text.contains(u'[')))
            po.text = QStringLiteral("1234567890");
        if (m_obj.kind == ObjectKind::Money)
            po.text = QStringLiteral("￥") + m_obj.text;
        if (m_obj.kind == ObjectKind::Picture) {
            // Painting is const but the pool has to learn the picture. addPicture() returns the
            // existing number for equal bytes, so repeated painting does not make the pool grow.
            po.picture = m_obj.picture.isEmpty() ? -1 : const_cast<PreparedReport*>(m_pictures)->addPicture(m_obj.picture);
            if (po.picture < 0) {
                // Without a stored picture the object is drawn as centred text that shows its
                // field expression, or a general caption when there is none.
                po.kind = ObjectKind::Text;
                po.text = m_obj.text.isEmpty() ? QStringLiteral("图片") : m_obj.text;
                po.style.align = Qt::AlignCenter;
            }
        }
        PageRenderer(*m_pictures).paintObject(*p, po);
        // The selection is asked for at paint time instead of being stored in the item. That is
        // why select() needs just a repaint and can leave the items alive.
        const bool selected = m_d->selectedBand() == m_band && m_d->selectedObject() == m_object;
        p->save();
        if (selected) {
            QPen pen(QColor(0, 90, 220));
            pen.setWidthF(0.3);
            pen.setStyle(Qt::DashLine);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawRect(po.rect);
            p->fillRect(QRectF(m_size.width() - kGrip / 2, m_size.height() - kGrip / 2, kGrip, kGrip),
                        QColor(0, 90, 220));
        } else if (!m_obj.style.frame.any() && m_obj.kind != ObjectKind::Line) {
            // An object without a frame could be invisible when it is empty, so it gets a faint
            // dotted outline that exists on the canvas only. Lines are left out because they show
            // themselves.
            QPen pen(QColor(180, 180, 180));
            pen.setWidthF(0.15);
            pen.setStyle(Qt::DotLine);
            p->setPen(pen);
            p->drawRect(po.rect);
        }
        p->restore();
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        // Must be read before select() changes it. The first click on an object only selects or
        // moves it; resizing needs a second press on the corner, since the grip is painted for the
        // selected object alone.
        const bool wasSelected = m_d->selectedBand() == m_band && m_d->selectedObject() == m_object;
        m_d->select(m_band, m_object);
        const QPointF local = e->pos();
        // On an object of 30 by 6 mm the corner begins past 28.2 and 4.2, so a press at 29, 5
        // resizes and one at 20, 5 moves.
        m_resizing = wasSelected && local.x() > m_size.width() - kGrip && local.y() > m_size.height() - kGrip;
        // The drag is measured in scene coordinates. Item coordinates would shift along with the
        // item while it moves.
        m_start = e->scenePos();
        m_startPos = pos();
        m_startSize = m_size;
        e->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        const QPointF delta = e->scenePos() - m_start;
        if (m_resizing) {
            // Must come before m_size changes, because boundingRect() depends on it and the scene
            // has to drop its old record of the area first.
            prepareGeometryChange();
            // Each move is computed from the size at the press, so rounding does not add up. A
            // width of 30 dragged by 2.3 gives 32.3 and snaps to 32.5. Lines may shrink to height
            // 0, other objects to 1.
            m_size = QSizeF(std::max(1.0, snap(m_startSize.width() + delta.x())),
                            std::max(m_obj.kind == ObjectKind::Line ? 0.0 : 1.0, snap(m_startSize.height() + delta.y())));
        } else {
            // The item may leave its band while the button is down. itemMoved() brings the
            // position back inside on release.
            setPos(snap(m_startPos.x() + delta.x()), snap(m_startPos.y() + delta.y()));
        }
        update();
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent*) override
    {
        // The designer is told only when something changed, so a plain click does not mark the
        // document as modified. The call queues a rebuild rather than running it, which keeps this
        // item alive until the handler returns.
        if (m_resizing) {
            if (m_size != m_startSize)
                m_d->itemResized(m_band, m_object, m_size);
        } else if (pos() != m_startPos) {
            m_d->itemMoved(m_band, m_object, pos());
        }
        m_resizing = false;
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override
    {
        const bool corner = e->pos().x() > m_size.width() - kGrip && e->pos().y() > m_size.height() - kGrip;
        setCursor(corner ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    }

private:
    ReportDesigner* m_d;
    const PreparedReport* m_pictures;
    int m_band;
    int m_object;
    ReportObject m_obj;
    QSizeF m_size;
    bool m_resizing = false;
    QPointF m_start;
    QPointF m_startPos;
    QSizeF m_startSize;
};

// A band's area with its caption strip above; dragging its bottom edge
// changes its height.
class BandItem : public QGraphicsItem {
public:
    // The caption is put together once, from the kind and the name, then the data set in
    // parentheses and the group condition in brackets where there are any.
    BandItem(ReportDesigner* d, int band, const Band& b, double width)
        : m_d(d), m_band(band), m_width(width), m_height(b.height),
          m_caption(ReportDocument::caption(b.kind) + QStringLiteral(": ") + b.name
                    + (b.dataSet.isEmpty() ? QString() : QStringLiteral(" (") + b.dataSet + u')')
                    + (b.condition.isEmpty() ? QString() : QStringLiteral(" [") + b.condition + u']'))
    {
        setAcceptHoverEvents(true);
        setZValue(-1);
    }
    // Local y 0 is the top of the printed area and the caption strip lies above it, from -5 to 0.
    // Child objects can therefore use their band positions unchanged.
    QRectF boundingRect() const override { return QRectF(-0.5, -kCaption, m_width + 1, kCaption + m_height + 1); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        // With an object selected its band is not highlighted, so there is one highlight at a
        // time.
        const bool selected = m_d->selectedBand() == m_band && m_d->selectedObject() < 0;
        const QRectF strip(0, -kCaption, m_width, kCaption - 0.3);
        p->fillRect(strip, selected ? QColor(0, 90, 220) : QColor(215, 222, 235));
        TextMetrics::drawText(*p, strip.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, m_caption,
                              captionFont(), selected ? Qt::white : QColor(40, 40, 60));
        const QRectF area(0, 0, m_width, m_height);
        p->fillRect(area, Qt::white);
        QPen pen(selected ? QColor(0, 90, 220) : QColor(160, 160, 170));
        pen.setWidthF(0.2);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(area);
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        m_d->select(m_band);
        // The second test matters for very low bands. At height 0 the edge zone starts at -0.9, so
        // without it a press on the lower part of the caption strip would start a resize.
        m_resizing = e->pos().y() > m_height - kGrip / 2 && e->pos().y() >= 0;
        m_startY = e->scenePos().y();
        m_startHeight = m_height;
        e->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        // Dragging a band elsewhere does nothing. Its order is changed with the arrow keys through
        // moveSelected().
        if (!m_resizing)
            return;
        prepareGeometryChange();
        // This height is a preview that may go below the band's objects; bandHeightDragged()
        // applies the real lower limit on release.
        m_height = std::max(0.0, snap(m_startHeight + e->scenePos().y() - m_startY));
        update();
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent*) override
    {
        if (m_resizing && m_height != m_startHeight)
            m_d->bandHeightDragged(m_band, m_height);
        m_resizing = false;
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override
    {
        setCursor(e->pos().y() > m_height - kGrip / 2 && e->pos().y() >= 0 ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }

private:
    ReportDesigner* m_d;
    int m_band;
    double m_width;
    double m_height;
    QString m_caption;
    bool m_resizing = false;
    double m_startY = 0;
    double m_startHeight = 0;
};

// The id is the number stored in ReportObject::barcodeType; the name is UTF-8 text for the
// property panel.
struct BarcodeType {
    int id;
    const char* name;
};
// The types on offer. A template may hold another number, and rebuildProperties() then adds that
// one to the list for the object concerned.
const BarcodeType kBarcodeTypes[] = {{20, "Code 128"}, {8, "Code 39"},  {13, "EAN-13"},     {34, "UPC-A"},
                                     {3, "交叉25码"},  {58, "QR 码"},   {71, "Data Matrix"}, {55, "PDF417"}};

QDoubleSpinBox* mmSpin(double value, double min = -1000, double max = 5000)
{
    auto* s = new QDoubleSpinBox;
    // Range and decimals must be set before the value. A new spin box ends at 99.99, so a width of
    // 150 would be cut down if setValue() came first.
    s->setRange(min, max);
    // With one decimal a stored 12.34 is shown as 12.3, while the document keeps 12.34 until the
    // user edits the field.
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setValue(value);
    return s;
}

} // namespace

// ---------------------------------------------------------------- designer

ReportDesigner::ReportDesigner(ReportUi& ui, QWidget* parent)
    : QDialog(parent), m_ui(ui), m_pictures(std::make_unique<PreparedReport>())
{
    setObjectName(QStringLiteral("RMDesigner"));
    setWindowTitle(QStringLiteral("报表设计"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    auto action = [&](const char* name, const QString& text, const QKeySequence& key = {}) {
        auto* a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        return a;
    };
    actSave = action("actSave", QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S));
    actSaveAs = action("actSaveAs", QStringLiteral("另存为"));
    actPageSetup = action("actPageSetup", QStringLiteral("页面设置"));
    actPreview = action("actPreview", QStringLiteral("预览"));
    bar->addSeparator();
    bandMenu = new QMenu(QStringLiteral("添加栏"), this);
    bandMenu->setObjectName(QStringLiteral("bandMenu"));
    // The kind is captured by value, because the loop variable is gone when the menu entry is
    // chosen.
    for (BandKind k : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::GroupHeader, BandKind::MasterData,
                       BandKind::DetailData, BandKind::GroupFooter, BandKind::PageFooter, BandKind::ReportSummary}) {
        QAction* a = bandMenu->addAction(ReportDocument::caption(k));
        a->setObjectName(QStringLiteral("actBand") + ReportDocument::kindKey(k));
        connect(a, &QAction::triggered, this, [this, k] { addBand(k); });
    }
    auto* bandButton = new QToolButton(bar);
    bandButton->setText(QStringLiteral("添加栏"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    for (ObjectKind k : {ObjectKind::Text, ObjectKind::Line, ObjectKind::Rect, ObjectKind::Picture,
                         ObjectKind::Barcode, ObjectKind::CheckBox, ObjectKind::Diagonal, ObjectKind::Money,
                         ObjectKind::RichText}) {
        QAction* a = bar->addAction(ReportDocument::caption(k));
        a->setObjectName(QStringLiteral("actAdd") + ReportDocument::kindKey(k));
        connect(a, &QAction::triggered, this, [this, k] { addObject(k); });
        // Kept by kind, so that the tool for a given kind of object can be found without searching
        // the bar.
        objectActions.insert(k, a);
    }
    bar->addSeparator();
    actDelete = action("actDelete", QStringLiteral("删除"));
    actClose = action("actClose", QStringLiteral("关闭"));

    auto* split = new QSplitter(this);
    layout->addWidget(split, 1);
    m_scene = new DesignScene(this, this);
    m_view = new QGraphicsView(m_scene, split);
    m_view->setObjectName(QStringLiteral("canvas"));
    m_view->setBackgroundBrush(QColor(128, 128, 128));
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setRenderHint(QPainter::TextAntialiasing);
    m_view->setFocusPolicy(Qt::StrongFocus);
    // Key presses go to the view that has the focus, so the filter sits on the view itself and
    // sees them before its scrolling does.
    m_view->installEventFilter(this);
    split->addWidget(m_view);

    auto* tabs = new QTabWidget(split);
    m_propScroll = new QScrollArea(tabs);
    m_propScroll->setWidgetResizable(true);
    tabs->addTab(m_propScroll, QStringLiteral("属性"));
    fieldTree = new QTreeWidget(tabs);
    fieldTree->setObjectName(QStringLiteral("fieldTree"));
    fieldTree->setHeaderLabels({QStringLiteral("字段"), QStringLiteral("标签")});
    tabs->addTab(fieldTree, QStringLiteral("字段"));
    variableList = new QListWidget(tabs);
    variableList->setObjectName(QStringLiteral("variableList"));
    tabs->addTab(variableList, QStringLiteral("变量"));
    split->addWidget(tabs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({800, 360});
    tabs->setMinimumWidth(300);

    connect(actSave, &QAction::triggered, this, [this] { save(); });
    connect(actSaveAs, &QAction::triggered, this, [this] { saveAs(); });
    connect(actPageSetup, &QAction::triggered, this, [this] { pageSetup(); });
    connect(actPreview, &QAction::triggered, this, [this] { preview(); });
    connect(actDelete, &QAction::triggered, this, [this] { deleteSelected(); });
    // Goes through done(), so closing from the tool bar asks about unsaved changes like the other
    // ways out.
    connect(actClose, &QAction::triggered, this, [this] { done(QDialog::Accepted); });
    connect(fieldTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Rows with a parent are fields. A top row is a data source, and a double click on it
        // inserts nothing.
        if (item->parent())
            insertField(item->parent()->text(0), item->text(0));
    });
    connect(variableList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { insertVariable(item->data(Qt::UserRole).toString()); });
    resize(1100, 760);
    // These calls use the list, the scene, the view and the scroll area, so they have to stay
    // after all of those have been created.
    setVariables({});
    rebuildScene();
    rebuildProperties();
}

// Defined here, where PreparedReport is a complete type, as the unique_ptr needs that to delete
// it.
ReportDesigner::~ReportDesigner() = default;

void ReportDesigner::setDocument(const ReportDocument& document)
{
    m_doc = document;
    // The first band is selected at the start, or nothing in an empty document. Indexes from the
    // previous document must not survive into the new one.
    m_band = m_doc.bands.isEmpty() ? -1 : 0;
    m_object = -1;
    m_modified = false;
    // Rebuilt at once instead of being queued, because this is not called from a canvas item's
    // handler and callers can then use bandArea() straight away.
    rebuildScene();
    rebuildProperties();
}

void ReportDesigner::setSources(const QList<DataSource>& sources)
{
    m_sources = sources;
    fieldTree->clear();
    for (const DataSource& s : sources) {
        auto* top = new QTreeWidgetItem(fieldTree, {s.name});
        // A source without a data set still gets its row, just without fields below it.
        if (s.dataSet) {
            for (int i = 0; i < s.dataSet->fieldCount(); ++i) {
                const FieldInfo& f = s.dataSet->fieldInfo(i);
                // Column 0 must hold the field's real name, since a double click passes it to
                // insertField(); the label in column 1 is for reading only.
                new QTreeWidgetItem(top, {f.def.name, f.displayLabel});
            }
        }
        top->setExpanded(true);
    }
    fieldTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void ReportDesigner::setVariables(const QStringList& names)
{
    m_variables = names;
    variableList->clear();
    for (const QString& n : names) {
        auto* item = new QListWidgetItem(n, variableList);
        item->setData(Qt::UserRole, n);
    }
    // Matched to systemVariables() by position, so the order here must follow that list. value()
    // yields an empty caption for an entry beyond the fifth.
    const QStringList captions = {QStringLiteral("页码"), QStringLiteral("总页数"), QStringLiteral("行号"),
                                  QStringLiteral("日期"), QStringLiteral("时间")};
    const QStringList sys = systemVariables();
    for (int i = 0; i < sys.size(); ++i) {
        auto* item = new QListWidgetItem(sys[i] + QStringLiteral("  (") + captions.value(i) + u')', variableList);
        item->setData(Qt::UserRole, sys[i]);
    }
}

void ReportDesigner::setTitle(const QString& title)
{
    m_title = title;
    setWindowTitle(title.isEmpty() ? QStringLiteral("报表设计") : QStringLiteral("报表设计 - ") + title);
}

void ReportDesigner::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.25, 6.0);
    // Scene units are millimetres. At 96 dpi and zoom 1 the scale is 96 / 25.4, about 3.78 pixels
    // per millimetre, so an object 40 mm wide takes about 151 pixels.
    const double s = m_zoom * m_view->logicalDpiX() / 25.4;
    m_view->setTransform(QTransform::fromScale(s, s));
}

// ---------------------------------------------------------------- scene

QRectF ReportDesigner::bandArea(int band) const
{
    // m_bandTops dates from the last rebuildScene(), while m_doc changes at once. Between an added
    // band and the queued rebuild an index can be valid for one and too high for the other, which
    // yields a null rectangle.
    if (band < 0 || band >= m_doc.bands.size() || band >= m_bandTops.size())
        return QRectF();
    return QRectF(0, m_bandTops[band], m_doc.page.printable().width(), m_doc.bands[band].height);
}

QRectF ReportDesigner::objectArea(int band, int object) const
{
    const QRectF b = bandArea(band);
    // A band of height 0 still has a width, so isNull() is true here only when there is no such
    // band or the printable width is 0 as well.
    if (b.isNull() || object < 0 || object >= m_doc.bands[band].objects.size())
        return QRectF();
    return m_doc.bands[band].objects[object].rect.translated(b.topLeft());
}

void ReportDesigner::rebuildScene()
{
    // Clearing the flag first cancels a rebuild that is still queued, as the queued call looks at
    // it again before it runs.
    m_rebuildQueued = false;
    // Deletes all band and object items. For that reason this must not run while one of them is
    // inside an event handler; use scheduleRebuild() there.
    m_scene->clear();
    m_bandTops.clear();
    const double width = m_doc.page.printable().width();
    double y = kCaption;
    for (int i = 0; i < m_doc.bands.size(); ++i) {
        const Band& b = m_doc.bands[i];
        auto* item = new BandItem(this, i, b, width);
        item->setPos(0, y);
        m_scene->addItem(item);
        m_bandTops << y;
        for (int j = 0; j < b.objects.size(); ++j)
            (new ObjectItem(this, m_pictures.get(), i, j, b.objects[j]))->setParentItem(item);
        // The gap and the next caption strip are added to the height. The first band starts at 5,
        // and after a title of 15 mm the next one starts at 5 + 15 + 1.5 + 5 = 26.5.
        y += b.height + kGap + kCaption;
    }
    const QRectF all(-5, -2, width + 10, std::max(y, 60.0) + 5);
    m_scene->setSceneRect(all);
    // Applies the scale for the current zoom again, so the view matches the new scene without the
    // zoom changing.
    setZoom(m_zoom);
}

void ReportDesigner::scheduleRebuild()
{
    // Canvas items report their drags from inside their own event handlers;
    // the scene they live in is rebuilt once those have returned.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // Several edits in one handler lead to a single rebuild. The designer is the context object,
    // so Qt drops the call if the dialog is destroyed first.
    QMetaObject::invokeMethod(this, [this] { if (m_rebuildQueued) rebuildScene(); }, Qt::QueuedConnection);
}

void ReportDesigner::changed(bool rebuildProps)
{
    m_modified = true;
    scheduleRebuild();
    // Edits made outside the panel pass true so that it shows the new values. A rebuild replaces
    // the editors, including one the user is typing in, so the panel's own editors must not ask
    // for it.
    if (rebuildProps)
        rebuildProperties();
}

// ---------------------------------------------------------------- selection and edits

Band* ReportDesigner::selectedBandPtr()
{
    // Points into m_doc.bands and is good only until that list is changed or copied, so fetch it
    // again instead of keeping it.
    return m_band >= 0 && m_band < m_doc.bands.size() ? &m_doc.bands[m_band] : nullptr;
}

ReportObject* ReportDesigner::selectedObjectPtr()
{
    // Null when a band alone is selected, which is how callers tell an object edit from a band
    // edit.
    Band* b = selectedBandPtr();
    return b && m_object >= 0 && m_object < b->objects.size() ? &b->objects[m_object] : nullptr;
}

void ReportDesigner::select(int band, int object)
{
    // An unknown band clears the whole selection, while an object index past the end falls back to
    // the band alone.
    if (band < 0 || band >= m_doc.bands.size()) {
        band = -1;
        object = -1;
    } else if (object >= m_doc.bands[band].objects.size()) {
        object = -1;
    }
    // A click on what is already selected ends here, so the panel and the editor in use are not
    // thrown away for nothing.
    if (band == m_band && object == m_object)
        return;
    m_band = band;
    m_object = object;
    // A repaint and not a rebuild: the item whose press handler made this call must still exist
    // when it returns.
    m_scene->update();
    rebuildProperties();
}

int ReportDesigner::targetBand() const
{
    // The selected band comes first, then the first master data band, then band 0. Only a document
    // without bands gives -1.
    if (m_band >= 0)
        return m_band;
    const int master = m_doc.firstBand(BandKind::MasterData);
    return master >= 0 ? master : (m_doc.bands.isEmpty() ? -1 : 0);
}

int ReportDesigner::addBand(BandKind kind)
{
    Band b;
    b.kind = kind;
    b.name = m_doc.uniqueBandName(kind);
    // Millimetres. Data bands also start out bound to the usual data set name for their level,
    // which the panel can change.
    b.height = kind == BandKind::ReportTitle ? 15 : 8;
    if (kind == BandKind::MasterData)
        b.dataSet = QStringLiteral("RMDBDataSet1");
    if (kind == BandKind::DetailData)
        b.dataSet = QStringLiteral("RMDBDataSet2");
    // The position follows from the kind, not from the selection, so bands keep their order by
    // kind. The new band is then selected at the place it got.
    const int at = m_doc.insertPosition(kind);
    m_doc.bands.insert(at, b);
    m_band = at;
    m_object = -1;
    changed(true);
    return at;
}

int ReportDesigner::addObject(ObjectKind kind)
{
    const int band = targetBand();
    // Checked before anything is created. The -1 also tells insertField() that there is no object
    // to fill.
    if (band < 0) {
        m_ui.showInfo(QStringLiteral("请先添加一个栏。"));
        return -1;
    }
    Band& b = m_doc.bands[band];
    ReportObject o;
    o.kind = kind;
    o.name = m_doc.uniqueObjectName(kind);
    // Next to the band's last object, so new objects do not pile up.
    double x = 0;
    for (const ReportObject& other : std::as_const(b.objects))
        x = std::max(x, other.rect.right());
    const double width = kind == ObjectKind::Line ? 40 : (kind == ObjectKind::CheckBox ? 5 : 30);
    // Bounded to between 5 and 6 mm: a band of 8 gives 6, while a band of 3 gives 5 and is made
    // higher below.
    const double height = kind == ObjectKind::Line ? 0 : std::min(std::max(b.height, 5.0), 6.0);
    // With a printable width of 190 and the last object ending at 170, a text of 30 would reach
    // 200, so it starts at the left edge again.
    if (x + width > m_doc.page.printable().width())
        x = 0;
    o.rect = QRectF(x, 0, width, height);
    switch (kind) {
    case ObjectKind::Text: o.text = QStringLiteral("文本"); break;
    case ObjectKind::Barcode:
        o.rect.setSize(QSizeF(40, std::max(b.height, 12.0)));
        o.text = QStringLiteral("[RMDBDataSet1.CustID]");
        break;
    // Money holds a bare expression without brackets, the same form that insertField() writes for
    // it.
    case ObjectKind::Money: o.text = QStringLiteral("RMDBDataSet1.SumTotail"); break;
    case ObjectKind::RichText: o.text = QStringLiteral("<b>富文本</b>"); break;
    default: break;
    }
    // The band grows to hold the new object: a barcode 12 mm high turns a band of 8 into one of
    // 12.
    if (o.rect.bottom() > b.height)
        b.height = o.rect.bottom();
    b.objects.append(o);
    // targetBand() may have picked a band that was not selected, so both indexes are set.
    m_band = band;
    m_object = int(b.objects.size()) - 1;
    changed(true);
    return m_object;
}

void ReportDesigner::moveSelected(double dx, double dy)
{
    if (ReportObject* o = selectedObjectPtr()) {
        const Band& b = m_doc.bands[m_band];
        const double w = m_doc.page.printable().width();
        // The inner max() keeps the upper bound from falling below 0 when the object is wider than
        // the page, because std::clamp needs its bounds in order. In a band of 8 mm an object 6
        // high can move down to y = 2.
        const double x = std::clamp(o->rect.x() + dx, 0.0, std::max(0.0, w - o->rect.width()));
        const double y = std::clamp(o->rect.y() + dy, 0.0, std::max(0.0, b.height - o->rect.height()));
        o->rect.moveTo(x, y);
        changed(true);
        return;
    }
    // A band moves up or down among the bands of its own kind.
    if (Band* b = selectedBandPtr()) {
        // Only the sign of dy counts, so one call moves a band by one place whatever the distance.
        // With dy 0 the target is the band itself and nothing happens.
        const int to = m_band + (dy < 0 ? -1 : (dy > 0 ? 1 : 0));
        // A neighbour of another kind stops the move, which keeps the order that insertPosition()
        // set up.
        if (to == m_band || to < 0 || to >= m_doc.bands.size() || m_doc.bands[to].kind != b->kind)
            return;
        m_doc.bands.swapItemsAt(m_band, to);
        // The selection follows the band, so repeated key presses go on moving the same one.
        m_band = to;
        changed(true);
    }
}

void ReportDesigner::resizeSelected(double dw, double dh)
{
    if (ReportObject* o = selectedObjectPtr()) {
        // Takes the same path as a drag with the mouse, so the limits and the growing of the band
        // are the same for both.
        itemResized(m_band, m_object, QSizeF(o->rect.width() + dw, o->rect.height() + dh));
        rebuildProperties();
        return;
    }
    if (Band* b = selectedBandPtr()) {
        // A band has no width of its own, so dw is ignored here.
        bandHeightDragged(m_band, b->height + dh);
        rebuildProperties();
    }
}

void ReportDesigner::itemMoved(int band, int object, const QPointF& topLeft)
{
    // The indexes come from a canvas item that was built earlier, so they are checked against the
    // document as it is now.
    if (band < 0 || band >= m_doc.bands.size() || object < 0 || object >= m_doc.bands[band].objects.size())
        return;
    ReportObject& o = m_doc.bands[band].objects[object];
    const double w = m_doc.page.printable().width();
    // An object dropped outside its band is pulled back and does not change bands. One of 6 mm
    // dropped at y = 10 in a band of 8 ends at y = 2, and the queued rebuild shows it there.
    o.rect.moveTo(std::clamp(topLeft.x(), 0.0, std::max(0.0, w - o.rect.width())),
                  std::clamp(topLeft.y(), 0.0, std::max(0.0, m_doc.bands[band].height - o.rect.height())));
    m_band = band;
    m_object = object;
    changed(true);
}

void ReportDesigner::itemResized(int band, int object, const QSizeF& size)
{
    if (band < 0 || band >= m_doc.bands.size() || object < 0 || object >= m_doc.bands[band].objects.size())
        return;
    Band& b = m_doc.bands[band];
    ReportObject& o = b.objects[object];
    const double minH = o.kind == ObjectKind::Line ? 0.0 : 1.0;
    o.rect.setSize(QSizeF(std::clamp(size.width(), 1.0, m_doc.page.printable().width() - o.rect.x()),
                          std::max(minH, size.height())));
    // Moving keeps an object inside its band, but resizing makes the band follow. An object at y =
    // 2 pulled to a height of 9 raises a band of 8 to 11.
    if (o.rect.bottom() > b.height)
        b.height = o.rect.bottom();
    m_band = band;
    m_object = object;
    changed(true);
}

void ReportDesigner::bandHeightDragged(int band, double height)
{
    if (band < 0 || band >= m_doc.bands.size())
        return;
    Band& b = m_doc.bands[band];
    // A band never gets lower than its lowest object.
    double lowest = 0;
    for (const ReportObject& o : std::as_const(b.objects))
        lowest = std::max(lowest, o.rect.bottom());
    // Asking for 4 while an object ends at 6 gives 6. This also catches negative heights from
    // repeated key presses on an empty band.
    b.height = std::max({height, lowest, 0.0});
    m_band = band;
    m_object = -1;
    changed(true);
}

void ReportDesigner::deleteSelected()
{
    Band* b = selectedBandPtr();
    if (!b)
        return;
    if (m_object >= 0 && m_object < b->objects.size()) {
        // The selection drops back to the band and does not jump to another object, so a second
        // press of Delete removes the band itself.
        b->objects.removeAt(m_object);
        m_object = -1;
    } else {
        m_doc.bands.removeAt(m_band);
        // The band that moves up into the gap is selected, or the last one if there is none. After
        // deleting index 3 of four bands, min(3, 2) selects index 2.
        m_band = m_doc.bands.isEmpty() ? -1 : std::min(m_band, int(m_doc.bands.size()) - 1);
        m_object = -1;
    }
    changed(true);
}

void ReportDesigner::insertField(const QString& source, const QString& field)
{
    // Source RMDBDataSet1 and field CustID give RMDBDataSet1.CustID; a variable has no source and
    // stays a bare name.
    const QString ref = source.isEmpty() ? field : source + u'.' + field;
    ReportObject* o = selectedObjectPtr();
    if (o && o->kind == ObjectKind::Money) {
        // Money shows one amount, so its expression is replaced. The textual kinds below get the
        // reference appended in brackets and keep the text they have.
        o->text = ref;
        changed(true);
        return;
    }
    if (o && (o->kind == ObjectKind::Text || o->kind == ObjectKind::Barcode || o->kind == ObjectKind::RichText)) {
        o->text += u'[' + ref + u']';
        changed(true);
        return;
    }
    // With no object selected, or one that holds no text, the field gets a text object of its own.
    // addObject() selects it, so the pointer taken afterwards is not null.
    if (addObject(ObjectKind::Text) < 0)
        return;
    // Replaces the sample caption that addObject() put in.
    selectedObjectPtr()->text = u'[' + ref + u']';
    changed(true);
}

void ReportDesigner::insertVariable(const QString& name)
{
    insertField(QString(), name);
}

// ---------------------------------------------------------------- page, save, preview

bool ReportDesigner::pageSetup()
{
    // The dialog starts from the current page and the document changes only after acceptance.
    // Setting the same values again does not count as an edit.
    PageSetupDialog dlg(m_doc.page, this);
    if (m_ui.execDialog(dlg) != QDialog::Accepted)
        return false;
    const PageSetup s = dlg.pageSetup();
    if (s == m_doc.page)
        return false;
    // Bands and objects keep their positions when the paper gets narrower; only later moves and
    // resizes are held to the new width.
    m_doc.page = s;
    changed(true);
    return true;
}

bool ReportDesigner::save()
{
    // Without a handler there is nowhere to save to. False also comes back when the handler
    // refuses, and m_modified then stays set, so done() keeps the dialog open.
    if (!onSave)
        return false;
    if (!onSave(m_doc))
        return false;
    m_modified = false;
    return true;
}

bool ReportDesigner::saveAs()
{
    const QString name = (m_title.trimmed().isEmpty() ? QStringLiteral("report") : m_title.trimmed()) + QStringLiteral(".rmf");
    QString path = m_ui.getSaveFileName(QStringLiteral("另存为"), saveAsFolder, name, QStringLiteral("报表文件(*.rmf)"));
    if (path.isEmpty())
        return false;
    // Completes a name typed without the extension, so "daily" becomes "daily.rmf"; the test
    // ignores case.
    if (!path.endsWith(QLatin1String(".rmf"), Qt::CaseInsensitive))
        path += QStringLiteral(".rmf");
    QSaveFile f(path);
    const QByteArray bytes = m_doc.toBytes();
    // The tests run in this order and stop at the first failure. The target file is replaced only
    // by a successful commit(). m_modified is not cleared, because this writes a copy and does not
    // go through onSave.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        m_ui.showError(QStringLiteral("无法写入文件 %1：%2").arg(path, f.errorString()));
        return false;
    }
    return true;
}

void ReportDesigner::preview()
{
    // A handler replaces the built-in preview altogether and gets the document with its unsaved
    // edits.
    if (onPreview) {
        onPreview(m_doc);
        return;
    }
    try {
        ReportEngine engine(m_doc);
        engine.setSources(m_sources);
        ReportPreviewDialog dlg(m_ui, this);
        // prepare() can throw while the dialog exists but is not yet shown. The dialog is then
        // destroyed on the way out and the user sees the message alone.
        dlg.preview->setReport(engine.prepare(), m_title);
        m_ui.execDialog(dlg);
    } catch (const ReportError& e) {
        m_ui.showError(e.message());
    }
}

void ReportDesigner::done(int result)
{
    // QDialog sends accept and reject through done(), so this question also covers Escape.
    // Returning without the base call keeps the window open, both on cancel and when saving fails.
    if (m_modified) {
        switch (m_ui.askYesNoCancel(QStringLiteral("样式已修改，是否保存？"))) {
        case ReportUi::Answer::Yes:
            if (!save())
                return;
            break;
        case ReportUi::Answer::No:
            break;
        case ReportUi::Answer::Cancel:
            return;
        }
    }
    QDialog::done(result);
}

bool ReportDesigner::eventFilter(QObject* watched, QEvent* event)
{
    // Keys work on the canvas (before the view scrolls with them); in the
    // property editors they edit.
    if (watched != m_view || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    double dx = 0, dy = 0;
    switch (key->key()) {
    case Qt::Key_Delete: deleteSelected(); return true;
    case Qt::Key_Left: dx = -kSnap; break;
    case Qt::Key_Right: dx = kSnap; break;
    case Qt::Key_Up: dy = -kSnap; break;
    case Qt::Key_Down: dy = kSnap; break;
    default: return QDialog::eventFilter(watched, event);
    }
    // Shift with an arrow changes the size by 0.5 mm, a plain arrow moves. For a band alone only
    // the vertical part is passed on, as bands cannot move sideways.
    if (shift)
        resizeSelected(dx, dy);
    else if (m_object >= 0)
        moveSelected(dx, dy);
    else
        moveSelected(0, dy);
    // Reporting the key as handled keeps the view from scrolling as well.
    return true;
}

// ---------------------------------------------------------------- properties

void ReportDesigner::rebuildProperties()
{
    // The new panel is filled completely before it replaces the old one at the end of this method.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("properties"));
    auto* form = new QFormLayout(panel);
    properties = panel;
    // Editors re-fetch the selected item on every change: the document's
    // lists may have been copied (and so shared) meanwhile.
    Band* band = selectedBandPtr();
    ReportObject* obj = selectedObjectPtr();
    // Neither tests for null, so O may be called only while an object is selected and B only while
    // a band is. They hold in the editors' handlers because a changed selection builds a new
    // panel.
    auto O = [this]() -> ReportObject& { return *selectedObjectPtr(); };
    auto B = [this]() -> Band& { return *selectedBandPtr(); };

    auto lineEdit = [&](const char* name, const QString& label, const QString& value, auto apply) {
        auto* e = new QLineEdit(value, panel);
        e->setObjectName(QString::fromLatin1(name));
        // Applied when the user leaves the field or presses Enter. A half-typed name is therefore
        // not checked or stored.
        connect(e, &QLineEdit::editingFinished, this, [this, e, apply] {
            apply(e->text());
            changed();
        });
        form->addRow(label, e);
        return e;
    };
    auto check = [&](const char* name, const QString& label, bool value, auto apply) {
        auto* c = new QCheckBox(label, panel);
        c->setObjectName(QString::fromLatin1(name));
        // Set before the signal is connected, so building the panel does not count as an edit. The
        // other editors here follow the same order.
        c->setChecked(value);
        connect(c, &QCheckBox::toggled, this, [this, apply](bool on) {
            apply(on);
            changed();
        });
        form->addRow(QString(), c);
        return c;
    };
    auto spin = [&](const char* name, const QString& label, double value, auto apply, double min = -1000) {
        auto* s = mmSpin(value, min);
        s->setParent(panel);
        s->setObjectName(QString::fromLatin1(name));
        // Takes effect with each step or keystroke, so the canvas follows while the value is being
        // changed.
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, apply](double v) {
            apply(v);
            changed();
        });
        form->addRow(label, s);
        return s;
    };
    // Takes a function that returns the colour by reference, not the reference itself. It is
    // called anew at each use and so reaches the document's current object.
    auto colorButton = [&](const char* name, const QString& label, std::function<QColor&()> color) {
        auto* b = new QPushButton(panel);
        b->setObjectName(QString::fromLatin1(name));
        auto paint = [b](const QColor& c) {
            // A fully transparent colour is named in words, because name() gives red, green and
            // blue without the alpha.
            b->setText(c.alpha() == 0 ? QStringLiteral("透明") : c.name());
        };
        paint(color());
        connect(b, &QPushButton::clicked, this, [this, color, paint, label] {
            QColorDialog dlg(color(), this);
            dlg.setOption(QColorDialog::ShowAlphaChannel);
            dlg.setWindowTitle(label);
            if (m_ui.execDialog(dlg) != QDialog::Accepted)
                return;
            color() = dlg.currentColor();
            paint(color());
            changed();
        });
        form->addRow(label, b);
    };

    if (obj) {
        form->addRow(new QLabel(ReportDocument::caption(O().kind) + QStringLiteral(" ") + O().name, panel));
        lineEdit("propName", QStringLiteral("名称"), O().name, [O, this](const QString& t) {
            const QString n = t.trimmed();
            // A name that another object in any band already has is refused and the old one stays.
            // The name uniqueObjectName() would hand out next, and the object's own name, need no
            // search.
            if (!n.isEmpty() && n != O().name && m_doc.uniqueObjectName(O().kind) != n) {
                bool used = false;
                for (const Band& b : std::as_const(m_doc.bands))
                    for (const ReportObject& o : b.objects)
                        used = used || o.name == n;
                if (!used)
                    O().name = n;
            } else if (!n.isEmpty()) {
                O().name = n;
            }
        });
        // moveLeft and moveTop keep the size. setLeft would shift one edge only and so change the
        // width.
        spin("propLeft", QStringLiteral("左"), O().rect.x(), [O](double v) { O().rect.moveLeft(v); });
        spin("propTop", QStringLiteral("上"), O().rect.y(), [O](double v) { O().rect.moveTop(v); });
        spin("propWidth", QStringLiteral("宽"), O().rect.width(), [O](double v) { O().rect.setWidth(v); }, 0);
        spin("propHeight", QStringLiteral("高"), O().rect.height(), [O](double v) { O().rect.setHeight(v); }, 0);
        // For a picture the text names the field the image comes from, which is why it is in this
        // list and gets a different label below.
        const bool hasText = O().kind == ObjectKind::Text || O().kind == ObjectKind::RichText
            || O().kind == ObjectKind::Barcode || O().kind == ObjectKind::CheckBox || O().kind == ObjectKind::Money
            || O().kind == ObjectKind::Picture;
        if (hasText) {
            auto* t = new QPlainTextEdit(O().text, panel);
            t->setObjectName(QStringLiteral("propText"));
            t->setMaximumHeight(90);
            connect(t, &QPlainTextEdit::textChanged, this, [this, t, O] {
                O().text = t->toPlainText();
                changed();
            });
            form->addRow(O().kind == ObjectKind::Picture ? QStringLiteral("图片字段") : QStringLiteral("内容"), t);
        }
        const bool textual = O().kind == ObjectKind::Text || O().kind == ObjectKind::Money
            || O().kind == ObjectKind::RichText || O().kind == ObjectKind::Barcode;
        if (O().kind == ObjectKind::Text)
            lineEdit("propFormat", QStringLiteral("显示格式"), O().format, [O](const QString& t) { O().format = t; });
        if (textual) {
            auto* family = new QFontComboBox(panel);
            family->setObjectName(QStringLiteral("propFont"));
            family->setCurrentFont(QFont(O().style.font.family));
            connect(family, &QFontComboBox::currentFontChanged, this, [this, O](const QFont& f) {
                O().style.font.family = f.family();
                changed();
            });
            form->addRow(QStringLiteral("字体"), family);
            // Reuses the millimetre spin box for points: the lower limit becomes 1 and the suffix
            // tells the user the unit.
            auto* size = spin("propFontSize", QStringLiteral("字号"), O().style.font.size,
                              [O](double v) { O().style.font.size = std::max(1.0, v); }, 1);
            size->setSuffix(QStringLiteral(" 磅"));
            check("propBold", QStringLiteral("粗体"), O().style.font.bold, [O](bool on) { O().style.font.bold = on; });
            check("propItalic", QStringLiteral("斜体"), O().style.font.italic,
                  [O](bool on) { O().style.font.italic = on; });
            check("propUnderline", QStringLiteral("下划线"), O().style.font.underline,
                  [O](bool on) { O().style.font.underline = on; });
        }
        if (O().kind == ObjectKind::Text || O().kind == ObjectKind::Money) {
            auto* h = new QComboBox(panel);
            h->setObjectName(QStringLiteral("propHAlign"));
            h->addItem(QStringLiteral("左对齐"), int(Qt::AlignLeft));
            h->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter));
            h->addItem(QStringLiteral("右对齐"), int(Qt::AlignRight));
            // One value holds both directions, so a mask picks out each half. Right with vertical
            // centre is 0x82; the horizontal part is 0x02, the third entry. A value that is not
            // listed, such as justified, gives -1 and shows the first entry.
            h->setCurrentIndex(std::max(0, h->findData(int(O().style.align & Qt::AlignHorizontal_Mask))));
            auto* v = new QComboBox(panel);
            v->setObjectName(QStringLiteral("propVAlign"));
            v->addItem(QStringLiteral("顶端"), int(Qt::AlignTop));
            v->addItem(QStringLiteral("居中"), int(Qt::AlignVCenter));
            v->addItem(QStringLiteral("底端"), int(Qt::AlignBottom));
            v->setCurrentIndex(std::max(0, v->findData(int(O().style.align & Qt::AlignVertical_Mask))));
            auto apply = [this, O, h, v] {
                // Both halves are written together, so a choice in one box keeps what the other
                // one shows.
                O().style.align = Qt::Alignment(h->currentData().toInt() | v->currentData().toInt());
                changed();
            };
            // activated reports choices by the user only, so setting the index from code does not
            // mark the document as modified.
            connect(h, &QComboBox::activated, this, apply);
            connect(v, &QComboBox::activated, this, apply);
            form->addRow(QStringLiteral("水平对齐"), h);
            form->addRow(QStringLiteral("垂直对齐"), v);
            check("propWordWrap", QStringLiteral("自动换行"), O().style.wordWrap,
                  [O](bool on) { O().style.wordWrap = on; });
        }
        if (O().kind == ObjectKind::Text || O().kind == ObjectKind::Money || O().kind == ObjectKind::RichText)
            check("propStretch", QStringLiteral("自动伸展"), O().stretch, [O](bool on) { O().stretch = on; });
        if (O().kind != ObjectKind::Line) {
            auto* frame = new QWidget(panel);
            auto* fl = new QHBoxLayout(frame);
            fl->setContentsMargins(0, 0, 0, 0);
            // Pairs each label with a pointer to the matching flag, so one loop serves the four
            // sides.
            const std::pair<const char*, bool FrameSpec::*> sides[] = {{"左", &FrameSpec::left},
                                                                       {"上", &FrameSpec::top},
                                                                       {"右", &FrameSpec::right},
                                                                       {"下", &FrameSpec::bottom}};
            for (const auto& [label, member] : sides) {
                auto* c = new QCheckBox(QString::fromUtf8(label), frame);
                c->setObjectName(QStringLiteral("propFrame") + QString::fromUtf8(label));
                c->setChecked(O().style.frame.*member);
                // The handler needs its own copy of the member pointer, since the array is gone by
                // the time a box is toggled.
                connect(c, &QCheckBox::toggled, this, [this, O, member = member](bool on) {
                    O().style.frame.*member = on;
                    changed();
                });
                fl->addWidget(c);
            }
            form->addRow(QStringLiteral("边框"), frame);
            spin("propFrameWidth", QStringLiteral("边框线宽"), O().style.frame.width,
                 [O](double v) { O().style.frame.width = v; }, 0);
        }
        if (textual || O().kind == ObjectKind::CheckBox)
            colorButton("propTextColor", QStringLiteral("文字颜色"), [O]() -> QColor& { return O().style.textColor; });
        if (O().kind != ObjectKind::Line)
            colorButton("propFill", QStringLiteral("填充颜色"), [O]() -> QColor& { return O().style.fill; });
        if (O().kind == ObjectKind::Line || O().kind == ObjectKind::Rect || O().kind == ObjectKind::Diagonal
            || O().kind == ObjectKind::CheckBox) {
            spin("propLineWidth", QStringLiteral("线宽"), O().style.lineWidth,
                 [O](double v) { O().style.lineWidth = v; }, 0);
            colorButton("propLineColor", QStringLiteral("线条颜色"), [O]() -> QColor& { return O().style.lineColor; });
        }
        if (O().kind == ObjectKind::Barcode) {
            auto* type = new QComboBox(panel);
            type->setObjectName(QStringLiteral("propBarcodeType"));
            for (const BarcodeType& t : kBarcodeTypes)
                type->addItem(QString::fromUtf8(t.name), t.id);
            // A type from the template that is not on offer is added for this object. It is shown
            // correctly and not lost, and the lookup below is sure to find it.
            if (type->findData(O().barcodeType) < 0)
                type->addItem(barcodeName(O().barcodeType), O().barcodeType);
            type->setCurrentIndex(type->findData(O().barcodeType));
            connect(type, &QComboBox::activated, this, [this, O, type] {
                O().barcodeType = type->currentData().toInt();
                changed();
            });
            form->addRow(QStringLiteral("条码类型"), type);
            check("propShowText", QStringLiteral("显示文字"), O().showText, [O](bool on) { O().showText = on; });
        }
        if (O().kind == ObjectKind::Barcode || O().kind == ObjectKind::Picture)
            check("propKeepAspect", QStringLiteral("保持比例"), O().keepAspect, [O](bool on) { O().keepAspect = on; });
        if (O().kind == ObjectKind::Picture) {
            auto* load = new QPushButton(QStringLiteral("载入图片..."), panel);
            load->setObjectName(QStringLiteral("propLoadPicture"));
            connect(load, &QPushButton::clicked, this, [this, O] {
                const QString path = m_ui.getOpenFileName(QStringLiteral("载入图片"), QString(),
                                                          QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
                if (path.isEmpty())
                    return;
                QImage img;
                // The file is decoded before anything is stored, so an unreadable one leaves the
                // old picture in place.
                if (!img.load(path)) {
                    m_ui.showError(QStringLiteral("无法读取图片 %1。").arg(path));
                    return;
                }
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                // Whatever the file's format, the template receives the pixels as PNG.
                img.save(&buf, "PNG");
                O().picture = png;
                changed();
            });
            auto* clear = new QPushButton(QStringLiteral("清除图片"), panel);
            clear->setObjectName(QStringLiteral("propClearPicture"));
            connect(clear, &QPushButton::clicked, this, [this, O] {
                O().picture.clear();
                changed();
            });
            form->addRow(load, clear);
        }
        if (O().kind == ObjectKind::Diagonal) {
            auto* dir = new QComboBox(panel);
            dir->setObjectName(QStringLiteral("propDiagonal"));
            dir->addItems({QStringLiteral("左上到右下"), QStringLiteral("左下到右上")});
            dir->setCurrentIndex(O().diagonalUp ? 1 : 0);
            connect(dir, &QComboBox::activated, this, [this, O](int i) {
                // The entry's position is the value, so the order of the two texts above must stay
                // as it is.
                O().diagonalUp = i == 1;
                changed();
            });
            form->addRow(QStringLiteral("斜线方向"), dir);
        }
    } else if (band) {
        form->addRow(new QLabel(ReportDocument::caption(B().kind), panel));
        lineEdit("propName", QStringLiteral("名称"), B().name, [B, this](const QString& t) {
            const QString n = t.trimmed();
            // The band keeps its old name when the field is empty or another band has the name.
            // Its own name is allowed, since bandIndex() would find the band itself.
            if (!n.isEmpty() && (n == B().name || m_doc.bandIndex(n) < 0))
                B().name = n;
        });
        spin("propHeight", QStringLiteral("高度"), B().height, [this, B](double v) {
            double lowest = 0;
            for (const ReportObject& o : std::as_const(B().objects))
                lowest = std::max(lowest, o.rect.bottom());
            // Same lower limit as in bandHeightDragged(): typing 4 with an object ending at 6
            // stores 6. That method is not called here because it rebuilds the panel under the
            // spin box in use.
            B().height = std::max(v, lowest);
        }, 0);
        if (B().kind == BandKind::MasterData || B().kind == BandKind::DetailData) {
            auto* ds = new QComboBox(panel);
            ds->setObjectName(QStringLiteral("propDataSet"));
            ds->addItem(QStringLiteral("(无)"), QString());
            // The two usual names are offered even when no source is bound, so a template can be
            // designed without data. Further bound sources follow, without duplicates.
            QStringList names{QStringLiteral("RMDBDataSet1"), QStringLiteral("RMDBDataSet2")};
            for (const DataSource& s : std::as_const(m_sources))
                if (!names.contains(s.name))
                    names << s.name;
            for (const QString& n : names)
                ds->addItem(n, n);
            ds->setCurrentIndex(std::max(0, ds->findData(B().dataSet)));
            connect(ds, &QComboBox::activated, this, [this, B, ds] {
                B().dataSet = ds->currentData().toString();
                changed();
            });
            form->addRow(QStringLiteral("数据集"), ds);
        }
        // The options shown depend on the kind of band. Grouping has a condition and paging flags,
        // master data can be kept with its details, and page headers and footers can be left off
        // the first or last page.
        if (B().kind == BandKind::GroupHeader) {
            lineEdit("propCondition", QStringLiteral("分组条件"), B().condition,
                     [B](const QString& t) { B().condition = t.trimmed(); });
            check("propKeepTogether", QStringLiteral("整组打印在同一页"), B().keepTogether,
                  [B](bool on) { B().keepTogether = on; });
            check("propStartNewPage", QStringLiteral("每组从新页开始"), B().startNewPage,
                  [B](bool on) { B().startNewPage = on; });
            check("propRepeat", QStringLiteral("跨页时重复打印"), B().repeatOnEveryPage,
                  [B](bool on) { B().repeatOnEveryPage = on; });
        }
        if (B().kind == BandKind::MasterData)
            check("propKeepTogether", QStringLiteral("主项与明细打印在同一页"), B().keepTogether,
                  [B](bool on) { B().keepTogether = on; });
        if (B().kind == BandKind::PageHeader || B().kind == BandKind::PageFooter) {
            check("propFirstPage", QStringLiteral("首页打印"), B().printOnFirstPage,
                  [B](bool on) { B().printOnFirstPage = on; });
            check("propLastPage", QStringLiteral("末页打印"), B().printOnLastPage,
                  [B](bool on) { B().printOnLastPage = on; });
        }
    } else {
        form->addRow(new QLabel(QStringLiteral("在“添加栏”中加入栏，再加入对象。"), panel));
    }
    // The scroll area deletes the previous panel together with its editors, so pointers to the old
    // widgets are invalid from here on.
    m_propScroll->setWidget(panel);
}

} // namespace aq::report
