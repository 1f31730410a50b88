/*
 * Builds and runs the dialog in which an operator changes a grid's columns, options, colours,
 * fonts and bands. LoadGridColumns sets the target grid and fills the column page, and the band
 * page when bands are shown; showing the dialog then fills the options page. Each edit is written
 * to the target grid at once, not collected until the dialog closes. Filling raises the same
 * change signals as editing, so the trees are guarded by the m_filling counter and the check boxes
 * by signal blockers. The handlers do nothing while there is no target grid.
 */
#include "MainFrm/Common/GridSetDlgFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace aq {

namespace {

// The pick lists exchange values as text, so an entry is preselected only if alignmentText returns
// exactly one of these strings, including the two spaces in the middle one.
const QStringList& alignmentTexts()
{
    static const QStringList t{QStringLiteral("左对齐"), QStringLiteral("居  中"), QStringLiteral("右对齐")};
    return t;
}

// As with the alignments, these strings are both what the operator sees and what
// summaryKindFromText receives, so a changed wording must be changed in the conversions too.
const QStringList& summaryTexts()
{
    static const QStringList t{QStringLiteral("无"),     QStringLiteral("平均值"), QStringLiteral("计数"),
                               QStringLiteral("最大值"), QStringLiteral("最小值"), QStringLiteral("求和")};
    return t;
}

// The boxes only display a colour or a font name; the value is changed through a picker dialog,
// hence read-only.
QLineEdit* makeBox(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

} // namespace

// Builds the three pages in code and connects the signals last, when every widget a handler
// touches exists. No grid is known yet, so the pages stay without values until LoadGridColumns and
// FormShow run.
TGridSetDlgFrm::TGridSetDlgFrm(const CommonVar& vars, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(vars, parent), m_msg(messages)
{
    setObjectName(QStringLiteral("GridSetDlgFrm"));
    setWindowTitle(QStringLiteral("网格属性设置"));
    Label11->setText(QStringLiteral("自定义表格显示内容,字体对齐方式..."));
    FormCreate();

    auto* box = new QVBoxLayout(content);
    RzPageControl1 = new QTabWidget(content);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    box->addWidget(RzPageControl1);

    // ---- columns
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* p1 = new QVBoxLayout(TabSheet1);
    TLCustomize = new QTreeWidget(TabSheet1);
    TLCustomize->setObjectName(QStringLiteral("TLCustomize"));
    TLCustomize->setRootIsDecorated(false);
    TLCustomize->setColumnCount(6);
    TLCustomize->setHeaderLabels({QStringLiteral("列名"), QStringLiteral("显示"), QStringLiteral("字体"),
                                  QStringLiteral("标题对齐"), QStringLiteral("内容对齐"), QStringLiteral("脚注")});
    // The triggers matter for the caption cells, which are edited in place; font, alignment and
    // footer cells carry their own widgets.
    TLCustomize->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::SelectedClicked);
    TLCustomize->header()->setSectionResizeMode(QHeaderView::Interactive);
    TLCustomize->setColumnWidth(TLCustomizeColumn, 130);
    TLCustomize->setColumnWidth(TLCustomizeIsVisible, 44);
    TLCustomize->setColumnWidth(TLCustomizeFontName, 150);
    TLCustomize->setColumnWidth(TLCustomizeHeadAlign, 80);
    TLCustomize->setColumnWidth(TLCustomizeAlign, 80);
    TLCustomize->setColumnWidth(TLCustomizeSum, 80);
    p1->addWidget(TLCustomize);
    RzPageControl1->addTab(TabSheet1, QStringLiteral("自定义列"));

    // ---- options, colours and fonts
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* p2 = new QHBoxLayout(TabSheet2);
    auto* checks = new QVBoxLayout;
    // Each entry holds the address of a member pointer, so the loop can create the box and store
    // it in its member. The texts are not Latin-1, which is why they are decoded as UTF-8 and the
    // names are not.
    const struct {
        QCheckBox** box;
        const char* name;
        const char* text;
    } boxes[] = {{&dxCheckEdit1, "dxCheckEdit1", "群组面板"}, {&dxCheckEdit2, "dxCheckEdit2", "栏目标题"},
                 {&dxCheckEdit3, "dxCheckEdit3", "合计页脚"}, {&dxCheckEdit4, "dxCheckEdit4", "网格线"},
                 {&dxCheckEdit5, "dxCheckEdit5", "分组页脚"}, {&dxCheckEdit6, "dxCheckEdit6", "预览列"},
                 {&dxCheckEdit7, "dxCheckEdit7", "分组标题"}};
    for (const auto& b : boxes) {
        *b.box = new QCheckBox(QString::fromUtf8(b.text), TabSheet2);
        (*b.box)->setObjectName(QString::fromLatin1(b.name));
        checks->addWidget(*b.box);
    }
    checks->addStretch(1);
    p2->addLayout(checks);
    auto* colours = new QVBoxLayout;
    // Adds one framed block of label and box pairs below the previous one. The boxes are made as
    // children of the page and move to the group here, so the group owns them afterwards.
    auto group = [&](const QString& title, const QList<std::pair<QString, QLineEdit*>>& rows) {
        auto* g = new QGroupBox(title, TabSheet2);
        auto* grid = new QGridLayout(g);
        int r = 0;
        for (const auto& [label, edit] : rows) {
            edit->setParent(g);
            grid->addWidget(new QLabel(label, g), r, 0);
            grid->addWidget(edit, r, 1);
            ++r;
        }
        colours->addWidget(g);
    };
    dxEdit1 = makeBox(TabSheet2, "dxEdit1");
    dxEdit2 = makeBox(TabSheet2, "dxEdit2");
    dxEdit3 = makeBox(TabSheet2, "dxEdit3");
    dxEdit4 = makeBox(TabSheet2, "dxEdit4");
    dxEdit5 = makeBox(TabSheet2, "dxEdit5");
    dxEdit6 = makeBox(TabSheet2, "dxEdit6");
    dxEdit7 = makeBox(TabSheet2, "dxEdit7");
    group(QString(), {{QStringLiteral("文字颜色"), dxEdit1}, {QStringLiteral("面板颜色"), dxEdit2}});
    group(QStringLiteral("分组标题"), {{QStringLiteral("颜色"), dxEdit3}, {QStringLiteral("字体"), dxEdit4}});
    group(QStringLiteral("栏目标题"), {{QStringLiteral("颜色"), dxEdit5}, {QStringLiteral("字体"), dxEdit6}});
    group(QStringLiteral("网格线"), {{QStringLiteral("颜色"), dxEdit7}});
    colours->addStretch(1);
    p2->addLayout(colours, 1);
    RzPageControl1->addTab(TabSheet2, QStringLiteral("表格选项"));
    // Only these five boxes react to a double click. The text and panel colours in dxEdit1 and
    // dxEdit2 are shown but have no picker.
    for (QLineEdit* e : {dxEdit3, dxEdit4, dxEdit5, dxEdit6, dxEdit7})
        e->installEventFilter(this);

    // ---- bands
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto* p3 = new QVBoxLayout(TabSheet3);
    dxBandsCust = new QTreeWidget(TabSheet3);
    dxBandsCust->setObjectName(QStringLiteral("dxBandsCust"));
    dxBandsCust->setRootIsDecorated(false);
    dxBandsCust->setColumnCount(3);
    dxBandsCust->setHeaderLabels({QStringLiteral("组名"), QStringLiteral("显示"), QStringLiteral("标题对齐方式")});
    dxBandsCust->setColumnWidth(dxBandName, 180);
    p3->addWidget(dxBandsCust);
    RzPageControl1->addTab(TabSheet3, QStringLiteral("自定义分组"));
    // Hiding needs the tab to be added already, as the page is found by its index. It appears once
    // the grid is known to show bands.
    setBandPageVisible(false);

    FontDialog1 = new QFontDialog(this);
    FontDialog1->setObjectName(QStringLiteral("FontDialog1"));
    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    actShowPage3 = new QAction(QStringLiteral("actShowPage3"), this);
    actShowPage3->setObjectName(QStringLiteral("actShowPage3"));
    actShowPage3->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F12));
    addAction(actShowPage3);

    // One signal serves every cell of the tree, so the handler gets the cell number and picks the
    // action by it.
    connect(TLCustomize, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* row, int cell) { TLCustomizeColumnChange(row, cell); });
    // The filling check stands here because the band handlers do not make it themselves. Pick list
    // changes do not pass this way: a combo box is a widget on the cell, not item data, and has
    // its own connection.
    connect(dxBandsCust, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int cell) {
        if (m_filling)
            return;
        if (cell == dxBandIsVisible)
            dxBandIsVisibleToggleClick(row);
        else if (cell == dxBandName)
            dxBandNameChange(row);
        else
            dxBandsCustEdited(row);
    });
    connect(dxCheckEdit1, &QCheckBox::toggled, this, &TGridSetDlgFrm::dxCheckEdit1Change);
    connect(dxCheckEdit2, &QCheckBox::toggled, this, &TGridSetDlgFrm::dxCheckEdit2Change);
    connect(dxCheckEdit3, &QCheckBox::toggled, this, &TGridSetDlgFrm::dxCheckEdit3Change);
    connect(dxCheckEdit4, &QCheckBox::toggled, this, &TGridSetDlgFrm::dxCheckEdit4Change);
    connect(dxCheckEdit5, &QCheckBox::toggled, this, &TGridSetDlgFrm::dxCheckEdit5Change);
    connect(dxCheckEdit6, &QCheckBox::toggled, this, &TGridSetDlgFrm::dxCheckEdit6Change);
    connect(dxCheckEdit7, &QCheckBox::toggled, this, &TGridSetDlgFrm::dxCheckEdit7Change);
    resize(700, 460);
}

TGridSetDlgFrm::~TGridSetDlgFrm() = default;

// ---------------------------------------------------------------- columns page

QComboBox* TGridSetDlgFrm::addPickList(QTreeWidget* tree, QTreeWidgetItem* row, int cell, const QStringList& items,
                                       const QString& current)
{
    auto* combo = new QComboBox(tree);
    combo->addItems(items);
    // The list is not editable, so a text that is not among the items changes nothing and the
    // first item stays selected.
    combo->setCurrentText(current);
    tree->setItemWidget(row, cell, combo);
    return combo;
}

// Makes the grid the target of all later edits and rebuilds one row per column. It can be called
// again, as the old rows are cleared first; a null grid leaves an empty page and turns the edit
// handlers off. The band page is only switched on here; FormShow sets it either way when the
// dialog is shown.
void TGridSetDlgFrm::LoadGridColumns(DBGrid* grid)
{
    TargetGrid = grid;
    // A counter and not a flag, so that one fill inside another would not lift the guard early.
    // Every increment needs its decrement on the way out.
    ++m_filling;
    TLCustomize->clear();
    if (grid) {
        // Rows follow the order on screen, so a row's position is not its column index. With a
        // visual order of 2, 0, 1 the first row describes column 2.
        for (int col : grid->visualOrder()) {
            const GridColumn& c = grid->column(col);
            auto* row = new QTreeWidgetItem(TLCustomize);
            // The real column index travels with the row; every handler reads it back through
            // columnOfRow.
            row->setData(TLCustomizeColumn, Qt::UserRole, col);
            // Flags belong to the whole row and not to one cell.
            row->setFlags(row->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
            row->setText(TLCustomizeColumn, grid->columnCaption(col));
            row->setCheckState(TLCustomizeIsVisible, c.visible ? Qt::Checked : Qt::Unchecked);
            auto* fontCell = new QWidget(TLCustomize);
            auto* fontRow = new QHBoxLayout(fontCell);
            fontRow->setContentsMargins(2, 0, 0, 0);
            fontRow->setSpacing(2);
            // A column without its own font shows the family of the font its view uses. The label
            // gets an object name because the font button's handler finds it again by that name.
            auto* fontName = new QLabel(c.hasFont ? c.font.family() : grid->view()->font().family(), fontCell);
            fontName->setObjectName(QStringLiteral("fontName"));
            auto* fontButton = new QToolButton(fontCell);
            fontButton->setObjectName(QStringLiteral("fontButton"));
            fontButton->setText(QStringLiteral("..."));
            fontRow->addWidget(fontName, 1);
            fontRow->addWidget(fontButton);
            TLCustomize->setItemWidget(row, TLCustomizeFontName, fontCell);
            connect(fontButton, &QToolButton::clicked, this, [this, row] { TLCustomizeFontNameButtonClick(row); });
            const QList<std::pair<int, QString>> picks = {
                {TLCustomizeHeadAlign, alignmentText(c.headerAlignment)},
                {TLCustomizeAlign, alignmentText(grid->model()->effectiveAlignment(col))},
                {TLCustomizeSum, summaryKindText(c.footerKind)}};
            for (const auto& [cell, text] : picks) {
                QComboBox* combo =
                    addPickList(TLCustomize, row, cell, cell == TLCustomizeSum ? summaryTexts() : alignmentTexts(), text);
                // The row is captured because the signal delivers only the text. The handler reads
                // all the row's lists again, so it does not matter which one changed.
                connect(combo, &QComboBox::currentTextChanged, this, [this, row] {
                    if (!m_filling)
                        TLCustomizeEdited(row);
                });
            }
        }
    }
    --m_filling;
    // Runs after the counter is lowered; LoadGridBands raises it for its own fill.
    if (grid && grid->showBands()) {
        LoadGridBands();
        setBandPageVisible(true);
    }
}

// A null row gives -1, which the range checks of the callers reject.
int TGridSetDlgFrm::columnOfRow(QTreeWidgetItem* row) const
{
    return row ? row->data(TLCustomizeColumn, Qt::UserRole).toInt() : -1;
}

// Searches linearly by the stored index, since rows stand in visual order. Null when no row
// carries that column.
QTreeWidgetItem* TGridSetDlgFrm::rowOfColumn(int column) const
{
    for (int i = 0; i < TLCustomize->topLevelItemCount(); ++i) {
        if (columnOfRow(TLCustomize->topLevelItem(i)) == column)
            return TLCustomize->topLevelItem(i);
    }
    return nullptr;
}

// Null for a cell without a combo box, so callers test the result before reading it.
QComboBox* TGridSetDlgFrm::pickList(QTreeWidgetItem* row, int cell) const
{
    return qobject_cast<QComboBox*>(TLCustomize->itemWidget(row, cell));
}

// Works on a copy of the column, so settings that have no cell here survive, and writes it back in
// one call. The caption and all three lists are stored each time: after a change of the header
// alignment alone, the content alignment on display is stored as well.
void TGridSetDlgFrm::TLCustomizeEdited(QTreeWidgetItem* row)
{
    const int col = columnOfRow(row);
    if (!TargetGrid || col < 0 || col >= TargetGrid->columnCount())
        return;
    GridColumn c = TargetGrid->column(col);
    c.caption = row->text(TLCustomizeColumn);
    if (QComboBox* a = pickList(row, TLCustomizeAlign))
        c.alignment = alignmentFromText(a->currentText());
    if (QComboBox* h = pickList(row, TLCustomizeHeadAlign))
        c.headerAlignment = alignmentFromText(h->currentText());
    if (QComboBox* s = pickList(row, TLCustomizeSum)) {
        c.footerKind = summaryKindFromText(s->currentText());
        // The footer field follows the kind: none empties it, any other kind points it at the
        // column's own field and takes that kind's default format. Choosing 求和 on a column Amount
        // gives footerField Amount.
        if (c.footerKind == SummaryKind::None) {
            c.footerField.clear();
        } else {
            c.footerField = c.fieldName;
            c.footerFormat = summaryDefaultFormat(c.footerKind);
        }
    }
    TargetGrid->setColumn(col, c);
}

// Caption and visibility have setters of their own and go straight to the grid; any other cell
// writes the whole row. Changes made while the tree is being filled are ignored, or loading would
// write back to the grid.
void TGridSetDlgFrm::TLCustomizeColumnChange(QTreeWidgetItem* row, int cell)
{
    if (m_filling || !TargetGrid)
        return;
    const int col = columnOfRow(row);
    if (cell == TLCustomizeColumn)
        TargetGrid->setColumnCaption(col, row->text(TLCustomizeColumn));
    else if (cell == TLCustomizeIsVisible)
        TLCustomizeIsVisibleToggleClick(row);
    else
        TLCustomizeEdited(row);
}

// The check state is already the new one when this runs, so it is copied and not inverted.
void TGridSetDlgFrm::TLCustomizeIsVisibleToggleClick(QTreeWidgetItem* row)
{
    if (!TargetGrid)
        return;
    TargetGrid->setColumnVisible(columnOfRow(row), row->checkState(TLCustomizeIsVisible) == Qt::Checked);
}

// The dialog opens on the font the column shows now, its own or the view's. Cancelling leaves the
// column and the label as they were.
void TGridSetDlgFrm::TLCustomizeFontNameButtonClick(QTreeWidgetItem* row)
{
    const int col = columnOfRow(row);
    if (!TargetGrid || col < 0 || col >= TargetGrid->columnCount())
        return;
    const GridColumn& c = TargetGrid->column(col);
    FontDialog1->setCurrentFont(c.hasFont ? c.font : TargetGrid->view()->font());
    if (m_msg.execDialog(*FontDialog1) != QDialog::Accepted)
        return;
    const QFont f = FontDialog1->currentFont();
    // The column's present font colour is passed back, so that only the font changes.
    TargetGrid->setColumnFont(col, f, c.fontColor);
    if (QWidget* cell = TLCustomize->itemWidget(row, TLCustomizeFontName)) {
        if (auto* name = cell->findChild<QLabel*>(QStringLiteral("fontName")))
            name->setText(f.family());
    }
}

// ---------------------------------------------------------------- bands page

void TGridSetDlgFrm::LoadGridBands()
{
    ++m_filling;
    dxBandsCust->clear();
    if (TargetGrid) {
        for (int b = 0; b < TargetGrid->bandCount(); ++b) {
            const GridBand& band = TargetGrid->band(b);
            auto* row = new QTreeWidgetItem(dxBandsCust);
            row->setData(dxBandName, Qt::UserRole, b);
            row->setFlags(row->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
            row->setText(dxBandName, band.caption);
            row->setCheckState(dxBandIsVisible, band.visible ? Qt::Checked : Qt::Unchecked);
            QComboBox* combo = addPickList(dxBandsCust, row, dxBandAlign, alignmentTexts(), alignmentText(band.alignment));
            // Connected after the list has its first value; the check covers changes made during a
            // fill.
            connect(combo, &QComboBox::currentTextChanged, this, [this, row] {
                if (!m_filling)
                    dxBandsCustEdited(row);
            });
        }
    }
    --m_filling;
}

QComboBox* TGridSetDlgFrm::bandPickList(QTreeWidgetItem* row) const
{
    return qobject_cast<QComboBox*>(dxBandsCust->itemWidget(row, dxBandAlign));
}

// Stores visibility, caption and alignment together, starting from a copy so that the band's other
// settings are kept. It serves the alignment list and any cell without a handler of its own.
void TGridSetDlgFrm::dxBandsCustEdited(QTreeWidgetItem* row)
{
    const int b = row ? row->data(dxBandName, Qt::UserRole).toInt() : -1;
    if (!TargetGrid || b < 0 || b >= TargetGrid->bandCount())
        return;
    GridBand band = TargetGrid->band(b);
    band.visible = row->checkState(dxBandIsVisible) == Qt::Checked;
    band.caption = row->text(dxBandName);
    if (QComboBox* a = bandPickList(row))
        band.alignment = alignmentFromText(a->currentText());
    TargetGrid->setBand(b, band);
}

// Changes visibility alone; the caption and the alignment stay as the grid has them.
void TGridSetDlgFrm::dxBandIsVisibleToggleClick(QTreeWidgetItem* row)
{
    const int b = row ? row->data(dxBandName, Qt::UserRole).toInt() : -1;
    if (!TargetGrid || b < 0 || b >= TargetGrid->bandCount())
        return;
    GridBand band = TargetGrid->band(b);
    band.visible = row->checkState(dxBandIsVisible) == Qt::Checked;
    TargetGrid->setBand(b, band);
}

// Writes only the caption, with the same index check as the other band handlers.
void TGridSetDlgFrm::dxBandNameChange(QTreeWidgetItem* row)
{
    const int b = row ? row->data(dxBandName, Qt::UserRole).toInt() : -1;
    if (!TargetGrid || b < 0 || b >= TargetGrid->bandCount())
        return;
    GridBand band = TargetGrid->band(b);
    band.caption = row->text(dxBandName);
    TargetGrid->setBand(b, band);
}

// Hides the tab without removing the page, so its index and its rows stay valid.
void TGridSetDlgFrm::setBandPageVisible(bool visible)
{
    RzPageControl1->setTabVisible(RzPageControl1->indexOf(TabSheet3), visible);
}

bool TGridSetDlgFrm::isBandPageVisible() const
{
    return RzPageControl1->isTabVisible(RzPageControl1->indexOf(TabSheet3));
}

// ---------------------------------------------------------------- options page

void TGridSetDlgFrm::showEvent(QShowEvent* event)
{
    FormShow();
    TDlgComFrm::showEvent(event);
}

// Paints the box in the colour it names and picks a readable text colour. Navy #000080 has a
// lightness of 64, below 128, and gets white text; white, at 255, gets black.
void TGridSetDlgFrm::showColor(QLineEdit* box, const QColor& color)
{
    box->setText(color.name());
    QPalette p = box->palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Text, color.lightness() < 128 ? Qt::white : Qt::black);
    box->setPalette(p);
}

// Copies the grid's present state into the options page and does not change the grid. The column
// page is left to LoadGridColumns.
void TGridSetDlgFrm::FormShow()
{
    if (!TargetGrid)
        return;
    DBGrid* g = TargetGrid;
    const QList<std::pair<QCheckBox*, bool>> states = {
        {dxCheckEdit1, g->showGroupPanel()}, {dxCheckEdit2, g->showHeader()},      {dxCheckEdit3, g->showFooter()},
        {dxCheckEdit4, g->showGrid()},       {dxCheckEdit5, g->showGroupFooter()}, {dxCheckEdit6, g->showPreview()},
        {dxCheckEdit7, g->showBands()}};
    for (const auto& [box, on] : states) {
        // Without the blocker setChecked would emit toggled, and the handlers would write the
        // values back to the grid while it is being read.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    showColor(dxEdit1, g->textColor());
    showColor(dxEdit2, g->panelColor());
    showColor(dxEdit3, g->bandColor());
    dxEdit4->setText(g->bandFont().family());
    showColor(dxEdit5, g->headerColor());
    dxEdit6->setText(g->headerFont().family());
    showColor(dxEdit7, g->gridLineColor());
    // The blocked signals also skip dxCheckEdit7Change, so the band page has to be set here.
    setBandPageVisible(g->showBands());
}

// Returning true consumes the double click, so the line edit does not select a word as it normally
// would. Other events and other objects go on to the base class.
bool TGridSetDlgFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == dxEdit3)
            dxEdit3DblClick();
        else if (watched == dxEdit4)
            dxEdit4DblClick();
        else if (watched == dxEdit5)
            dxEdit5DblClick();
        else if (watched == dxEdit6)
            dxEdit6DblClick();
        else if (watched == dxEdit7)
            dxEdit7DblClick();
        else
            return TDlgComFrm::eventFilter(watched, event);
        return true;
    }
    return TDlgComFrm::eventFilter(watched, event);
}

// The setter is a member function pointer, so one method serves every colour. The box and the grid
// change only when the dialog is accepted.
void TGridSetDlgFrm::pickColor(QLineEdit* box, const QColor& start, void (DBGrid::*setter)(const QColor&))
{
    if (!TargetGrid)
        return;
    ColorDialog1->setCurrentColor(start);
    if (m_msg.execDialog(*ColorDialog1) != QDialog::Accepted)
        return;
    const QColor c = ColorDialog1->currentColor();
    showColor(box, c);
    (TargetGrid.data()->*setter)(c);
}

// The counterpart of pickColor for fonts; the box shows the family only, though the setter
// receives the whole font with its size and style.
void TGridSetDlgFrm::pickFont(QLineEdit* box, const QFont& start, void (DBGrid::*setter)(const QFont&))
{
    if (!TargetGrid)
        return;
    FontDialog1->setCurrentFont(start);
    if (m_msg.execDialog(*FontDialog1) != QDialog::Accepted)
        return;
    const QFont f = FontDialog1->currentFont();
    (TargetGrid.data()->*setter)(f);
    box->setText(f.family());
}

// The check is needed here although pickColor repeats it: the start colour is read from the grid
// before pickColor is entered. The other double-click handlers do the same for this reason.
void TGridSetDlgFrm::dxEdit3DblClick()
{
    if (TargetGrid)
        pickColor(dxEdit3, TargetGrid->bandColor(), &DBGrid::setBandColor);
}

void TGridSetDlgFrm::dxEdit4DblClick()
{
    if (TargetGrid)
        pickFont(dxEdit4, TargetGrid->bandFont(), &DBGrid::setBandFont);
}

void TGridSetDlgFrm::dxEdit5DblClick()
{
    if (TargetGrid)
        pickColor(dxEdit5, TargetGrid->headerColor(), &DBGrid::setHeaderColor);
}

void TGridSetDlgFrm::dxEdit6DblClick()
{
    if (TargetGrid)
        pickFont(dxEdit6, TargetGrid->headerFont(), &DBGrid::setHeaderFont);
}

void TGridSetDlgFrm::dxEdit7DblClick()
{
    if (TargetGrid)
        pickColor(dxEdit7, TargetGrid->gridLineColor(), &DBGrid::setGridLineColor);
}

// Runs only for a real change of the box, as FormShow blocks the signal. The other option boxes
// work alike, each with its own setter.
void TGridSetDlgFrm::dxCheckEdit1Change()
{
    if (TargetGrid)
        TargetGrid->setShowGroupPanel(dxCheckEdit1->isChecked());
}

void TGridSetDlgFrm::dxCheckEdit2Change()
{
    if (TargetGrid)
        TargetGrid->setShowHeader(dxCheckEdit2->isChecked());
}

void TGridSetDlgFrm::dxCheckEdit3Change()
{
    if (TargetGrid)
        TargetGrid->setShowFooter(dxCheckEdit3->isChecked());
}

void TGridSetDlgFrm::dxCheckEdit4Change()
{
    if (TargetGrid)
        TargetGrid->setShowGrid(dxCheckEdit4->isChecked());
}

void TGridSetDlgFrm::dxCheckEdit5Change()
{
    if (TargetGrid)
        TargetGrid->setShowGroupFooter(dxCheckEdit5->isChecked());
}

void TGridSetDlgFrm::dxCheckEdit6Change()
{
    if (TargetGrid)
        TargetGrid->setShowPreview(dxCheckEdit6->isChecked());
}

// Besides the grid setting this shows or hides the band page. The rows are loaded again because
// LoadGridColumns fills them only if bands were on at that time.
void TGridSetDlgFrm::dxCheckEdit7Change()
{
    if (!TargetGrid)
        return;
    const bool on = dxCheckEdit7->isChecked();
    TargetGrid->setShowBands(on);
    setBandPageVisible(on);
    LoadGridBands();
}

} // namespace aq
