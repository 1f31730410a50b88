/*
 * Gives the picker dialogs their common frame: a tree beside the list, a search row above it and
 * one guarded way to run a search. A key press in a search box passes through eventFilter to
 * searchBoxEnter, which either locates within the loaded rows or triggers ActFast. The heir's
 * handler builds a Condition and calls openList inside runSearch, which blocks a second search and
 * reports errors. Signals of cdsDetail then refresh the OK button through canPick. Heirs register
 * their boxes with setSearchBoxes and fill the tree with loadAreaTree; a box without an entry does
 * no searching.
 */
#include "MainFrm/pickers/PickerDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace aq {

namespace {

// Qt reports the main Enter key and the keypad one as different keys; both count.
bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

} // namespace

TPickerDlgFrm::TPickerDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TDlgQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("PickerDlgFrm"));
    resize(900, 560);
    cdsMaster = new ClientDataSet(this);
    cdsMaster->setObjectName(QStringLiteral("cdsMaster"));

    // Pickers tick rows and open nothing but their own searches.
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    ActSelectAll->setVisible(true);
    ActNoAll->setVisible(true);
    actQuery->setEnabled(false);
    actQuery->setVisible(false);
    // Without their shortcuts, these inherited actions cannot be set off by a key press in a
    // picker.
    for (QAction* a : {actNew, actEdit, actSave})
        a->setShortcut(QKeySequence());
    actSetGrid->setProperty("Tag", 0);

    ActFast = makeAction("ActFast", QStringLiteral("ActFast"), QString());
    ActMore = makeAction("ActMore", QStringLiteral("高级查询"), QStringLiteral("高级查询"));
    connect(ActFast, &QAction::triggered, this, [this] { ActFastExecute(); });
    connect(ActMore, &QAction::triggered, this, [this] { ActMoreExecute(); });

    // ---- the side panel beside the list
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Panel1's index is taken before it is removed, so the splitter can go back to the same spot.
    // With Panel1 at 2, the widgets after it move up to 2 and insertWidget(2) pushes them down
    // again.
    const int at = layout->indexOf(Panel1);
    layout->removeWidget(Panel1);
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(true);
    RzSizePanel1 = new QWidget(Splitter);
    RzSizePanel1->setObjectName(QStringLiteral("RzSizePanel1"));
    auto* side = new QVBoxLayout(RzSizePanel1);
    side->setContentsMargins(0, 0, 0, 0);
    dxDBTreeMaster = new DBTreeList(RzSizePanel1);
    dxDBTreeMaster->setObjectName(QStringLiteral("dxDBTreeMaster"));
    dxDBTreeMaster->setDataSet(cdsMaster);
    dxDBTreeMaster->setShowHeader(false);
    dxDBTreeMaster->setShowFooter(false);
    side->addWidget(dxDBTreeMaster);
    Splitter->addWidget(RzSizePanel1);
    Panel1->setParent(Splitter);
    Splitter->addWidget(Panel1);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({m_restoreWidth, 700});
    layout->insertWidget(at, Splitter, 1);
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });

    // ---- the search row above the list
    GroupBox1 = new QGroupBox(Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* row = new QHBoxLayout(GroupBox1);
    row->setContentsMargins(6, 4, 6, 4);
    // Takes the member pointers by reference and sets them. The event filter installed on each box
    // is what brings its keys to eventFilter.
    const auto box = [&](QLabel*& label, QLineEdit*& edit, const char* labelName, const char* editName) {
        label = new QLabel(GroupBox1);
        label->setObjectName(QString::fromLatin1(labelName));
        edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QString::fromLatin1(editName));
        label->setBuddy(edit);
        row->addWidget(label);
        row->addWidget(edit, 1);
        edit->installEventFilter(this);
    };
    box(Label1, dxEdit1, "Label1", "dxEdit1");
    box(Label2, dxEdit2, "Label2", "dxEdit2");
    box(Label3, dxEdit3, "Label3", "dxEdit3");
    box(Label4, dxEdit4, "Label4", "dxEdit4");
    RzRadioGroup1 = new QGroupBox(GroupBox1);
    RzRadioGroup1->setObjectName(QStringLiteral("RzRadioGroup1"));
    auto* radios = new QHBoxLayout(RzRadioGroup1);
    radios->setContentsMargins(4, 0, 4, 0);
    rbFind = new QRadioButton(QStringLiteral("查找"), RzRadioGroup1);
    rbLocate = new QRadioButton(QStringLiteral("定位"), RzRadioGroup1);
    rbFind->setChecked(true);
    radios->addWidget(rbFind);
    radios->addWidget(rbLocate);
    row->addWidget(RzRadioGroup1);
    btnMore = addSearchButton(ActMore);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    static_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, GroupBox1);

    dxDBGrid1->view()->installEventFilter(this);
    // canPick() can depend on the current row, so opening, moving, adding and removing rows must
    // all lead to a new check of the button.
    connect(cdsDetail, &ClientDataSet::resetDone, this, [this] { updatePickButton(); });
    connect(cdsDetail, &ClientDataSet::stateChanged, this, [this] { updatePickButton(); });
    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this] { updatePickButton(); });
    connect(cdsDetail, &ClientDataSet::rowsRemoved, this, [this] { updatePickButton(); });
    connect(cdsDetail, &ClientDataSet::rowsInserted, this, [this] { updatePickButton(); });
    // "确认" is the heir's pick.
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    // The button's earlier connections to this dialog are dropped just above, so one click runs
    // BitBtn1Click and nothing else of the dialog. The call is virtual and reaches the heir's
    // override.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TPickerDlgFrm::FormCreate() {
    TDlgQueryFrm::FormCreate();
    if (!m_dm.vars().ShowSidePanel)
        setSidePanelCollapsed(true);
}

// Repeats the constructor's division with the real width: at 900 and a restore width of 200 the
// parts get 200 and 700. In a splitter narrower than the restore width, qMax keeps the second size
// at 0.
void TPickerDlgFrm::FormShow() {
    TDlgQueryFrm::FormShow();
    // The splitter shares its width only once it has one.
    if (!sidePanelCollapsed())
        Splitter->setSizes({m_restoreWidth, qMax(0, Splitter->width() - m_restoreWidth)});
    updatePickButton();
}

void TPickerDlgFrm::updatePickButton() { BitBtn1->setEnabled(canPick()); }

int TPickerDlgFrm::searchMode() const { return rbLocate->isChecked() ? 1 : 0; }

void TPickerDlgFrm::setSidePanelCollapsed(bool collapsed) {
    parts::foldSidePanel(Splitter, collapsed, m_restoreWidth);
}

bool TPickerDlgFrm::sidePanelCollapsed() const {
    return parts::sidePanelFolded(Splitter);
}

// Entries go by position: the first belongs to dxEdit1, the second to dxEdit2 and so on, so their
// order must follow the boxes on screen.
void TPickerDlgFrm::setSearchBoxes(const QList<SearchBox>& boxes) { m_boxes = boxes; }

// Builds a button that mirrors an action. Later changes of enabled state and text are followed,
// visibility is not. Taking no focus, the button leaves the cursor in the search box, and without
// autoDefault Enter does not press it.
QPushButton* TPickerDlgFrm::addSearchButton(QAction* action) {
    auto* b = new QPushButton(action->text(), GroupBox1);
    b->setObjectName(QStringLiteral("btn") + action->objectName());
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setEnabled(action->isEnabled());
    b->setVisible(action->isVisible());
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, b, [b, action] {
        b->setEnabled(action->isEnabled());
        b->setText(action->text());
    });
    GroupBox1->layout()->addWidget(b);
    return b;
}

pickers::SearchScope TPickerDlgFrm::scope() const {
    const CommonVar& v = m_dm.vars();
    return pickers::SearchScope{v.CurCompCode, v.CompParentNo == 0};
}

void TPickerDlgFrm::openList(const QString& statement, const Condition& where, const QList<OrderBy>& order) {
    // The filter is switched off because filterToTicked may have left "Selected =1" active, which
    // would hide the new, unticked rows. Statement and query must be set before open().
    cdsDetail->close();
    cdsDetail->setFiltered(false);
    if (!cdsDetail->connection())
        cdsDetail->setConnection(&m_dm.connection());
    cdsDetail->setStatement(statement);
    cdsDetail->setQuery(RowQuery{where, order});
    cdsDetail->open();
    cdsDetail->setFiltered(false);
}

void TPickerDlgFrm::runSearch(const QString& waitText, const std::function<void()>& search) {
    if (m_busy)
        return;
    // From here until the method ends, further calls return at once; heirs also ask isBusy()
    // before reading the tree node.
    m_busy = true;
    cdsDetail->disableControls();
    // The destructor undoes both steps on every way out, including a rethrown ConnectionLost;
    // otherwise the grid would stay frozen and later searches would be ignored.
    struct Restore {
        TPickerDlgFrm& w;
        ~Restore() {
            w.cdsDetail->enableControls();
            w.m_busy = false;
        }
    } restore{*this};
    // Cursor and wait window live inside the try block, so they are gone before a handler shows
    // its message. The busy flag still holds during the message, because restore is declared
    // outside.
    try {
        parts::Hourglass cursor;
        PleaseWait wait(this, waitText);
        search();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TPickerDlgFrm::loadAreaTree(bool ownCompany) {
    const CommonVar& v = m_dm.vars();
    const QString company = v.CurCompCode.trimmed();
    // The file name carries the trimmed company code: for "01" it is AreaBook_01.Dat.
    const QString file =
        AppPaths(v.AppPath).commFile(v.CurUserCode, QStringLiteral("AreaBook_") + company + QStringLiteral(".Dat"));
    try {
        // An empty path is raised as a DataSetError, so it takes the same way to the server as a
        // file that cannot be read.
        if (file.isEmpty())
            throw DataSetError(DataSetError::Kind::File, QStringLiteral("no cache folder"));
        cdsMaster->loadFromFile(file);
    } catch (const DataSetError&) {
        // The login writes the file; without it the tree is the server's.
        try {
            cdsMaster->openFromPacket(
                m_dm.connection()
                    .callProcedure(QStringLiteral("SY_AreaTree"), QVariantList{company, v.CurUserCode, 3})
                    .data);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception&) {
            // With neither file nor server answer the tree stays closed and no filter is set;
            // currentNode() then returns -1.
            cdsMaster->close();
            return;
        }
    }
    // Rows with AreaOrBook 3 are left out of the tree. With ownCompany the company code is added,
    // its quotes doubled so that they stay inside the literal: A'1 becomes 'A''1'.
    QString filter = QStringLiteral("AreaOrBook<>3");
    if (ownCompany)
        filter += QStringLiteral(" and CompanyCode='") + QString(company).replace(u'\'', QStringLiteral("''")) + u'\'';
    cdsMaster->setFilter(filter);
    cdsMaster->setFiltered(true);
    if (!dxDBTreeMaster->isHidden())
        dxDBTreeMaster->fullExpand();
}

// Answers kind and trimmed code of the selected node. Kind -1 with an empty code stands for a
// closed or empty tree or a missing field.
std::pair<int, QString> TPickerDlgFrm::currentNode() const {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return {-1, QString()};
    const int kind = cdsMaster->fieldIndex(QStringLiteral("AreaOrBook"));
    const int code = cdsMaster->fieldIndex(QStringLiteral("AreaBookCode"));
    if (kind < 0 || code < 0)
        return {-1, QString()};
    const int row = cdsMaster->currentRow();
    return {cdsMaster->valueAt(row, kind).toInt(), cdsMaster->valueAt(row, code).toString().trimmed()};
}

bool TPickerDlgFrm::hasCurrentRow() const {
    return cdsDetail->isActive() && !cdsDetail->isEmpty() && cdsDetail->currentRow() >= 0;
}

void TPickerDlgFrm::tickCurrentRow() {
    if (!hasCurrentRow())
        return;
    // The dataset is unlocked before edit(), and the tick is posted at once, so that
    // filterToTicked can find it.
    cdsDetail->setReadOnly(false);
    cdsDetail->edit();
    cdsDetail->fieldByName(QStringLiteral("Selected")).setValue(true);
    cdsDetail->post();
}

bool TPickerDlgFrm::filterToTicked() {
    if (!cdsDetail->isActive())
        return false;
    // Any edit still open is settled before the filter changes. On true the filter stays on, so
    // the caller walks the ticked rows alone; on false the whole list shows again.
    cdsDetail->checkBrowseMode();
    cdsDetail->setFiltered(false);
    cdsDetail->setFilter(QStringLiteral("Selected =1"));
    cdsDetail->setFiltered(true);
    if (cdsDetail->isEmpty()) {
        cdsDetail->setFiltered(false);
        return false;
    }
    cdsDetail->first();
    return true;
}

// Collects one field from the rows shown, in list order and with repeats. After filterToTicked
// these are the ticked rows; a closed list or unknown field gives an empty result.
QStringList TPickerDlgFrm::shownValues(const QString& field) const {
    QStringList out;
    const int f = cdsDetail->fieldIndex(field);
    if (f < 0 || !cdsDetail->isActive())
        return out;
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        out << cdsDetail->valueAt(r, f).toString().trimmed();
    return out;
}

// Searches the rows already loaded and sends no query. Without an open list or a field for this
// box it does nothing.
void TPickerDlgFrm::locate(int index, const QString& text) {
    if (index >= m_boxes.size() || m_boxes[index].field.isEmpty() || !cdsDetail->isActive())
        return;
    cdsDetail->locate(m_boxes[index].field, {text}, ClientDataSet::PartialKey);
}

void TPickerDlgFrm::searchBoxEnter(int index) {
    // value() answers null for an index beyond the list, which the next check catches.
    QLineEdit* edit = edits().value(index);
    if (!edit || index >= m_boxes.size())
        return;
    if (edit->text().isEmpty()) {
        ShowHint(m_msg, m_boxes[index].emptyMessage);
        edit->setFocus();
        return;
    }
    if (searchMode() == 1)
        locate(index, edit->text());
    else
        ActFast->trigger();
}

bool TPickerDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return TDlgQueryFrm::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter in the list calls the pick directly, whatever the state of the OK button, so an heir's
    // BitBtn1Click has to check for a current row itself if it needs one.
    if (watched == dxDBGrid1->view()) {
        if (isEnter(key)) {
            BitBtn1Click();
            return true;
        }
        return TDlgQueryFrm::eventFilter(watched, event);
    }
    // Anything but a search box gives -1. A box without an entry, such as the fourth when three
    // are registered (index 3, size 3), also leaves its keys to the base class.
    const int index = int(edits().indexOf(qobject_cast<QLineEdit*>(watched)));
    if (index < 0 || index >= m_boxes.size())
        return TDlgQueryFrm::eventFilter(watched, event);
    // The text before the key: the key itself has not reached the box yet.
    if (searchMode() == 1)
        locate(index, edits()[index]->text());
    // While "123" is typed, the press of 3 locates "12"; Enter then locates "123". Returning true
    // consumes the key, so Enter does not also press a default button of the dialog.
    if (isEnter(key)) {
        searchBoxEnter(index);
        return true;
    }
    return TDlgQueryFrm::eventFilter(watched, event);
}

} // namespace aq
