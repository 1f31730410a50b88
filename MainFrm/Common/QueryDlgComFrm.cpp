/*
 * Lets the operator build a search condition as rows of field, operator, value and AND/OR, and
 * reopens the given dataset with it. The rows live in m_rows; m_boxes holds one set of combo boxes
 * per row as its picture on the screen. User actions change m_rows first, then syncBoxes copies
 * the rows to the boxes, with m_syncing blocking the way back. Rows are read from QueryFile when
 * the dialog is built and written there after the new condition has opened. A refused or failing
 * condition leaves the dialog open for correction.
 */
#include "MainFrm/Common/QueryDlgComFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <limits>

namespace aq {

namespace {

// The values serve as grid columns and as indexes into the field, op, value, logic arrays of rowOf
// and focusBox, so the order here and in those arrays must stay the same.
enum Which { kField = 0, kOp = 1, kValue = 2, kLogic = 3 };

} // namespace

// A null dataSet is accepted: the field list then stays empty and OK returns without closing the
// dialog.
TQueryDlgComFrm::TQueryDlgComFrm(TMainDM& dm, MessageSeam& messages, ClientDataSet* dataSet,
                                 const QString& windowName, QWidget* parent)
    : QDialog(parent), QueryDS(dataSet), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("QueryDlgComFrm"));
    setWindowTitle(QStringLiteral("数据查找"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = parts::makeMainLayout(this);

    const FormSupport::TitleBand band =
        FormSupport::makeTitleBand(this, QStringLiteral("Panel11"), QStringLiteral("yuTitle"), dm.vars());
    Panel11 = band.panel;
    yuTitle = band.title;
    Label11 = band.description;
    Image1 = band.image;
    Label11->setText(QStringLiteral("请选择要查询的项目、运算符、匹配的值"));
    layout->addWidget(Panel11);

    GroupBox2 = new QGroupBox(QStringLiteral("查询条件定义："), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* group = new QVBoxLayout(GroupBox2);
    auto* buttons = new QHBoxLayout;
    btnAppend = new QPushButton(QStringLiteral("增加(&A)"), GroupBox2);
    btnAppend->setObjectName(QStringLiteral("btnAppend"));
    btnInsert = new QPushButton(QStringLiteral("插入(&I)"), GroupBox2);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    btnDelete = new QPushButton(QStringLiteral("删除(&D)"), GroupBox2);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    for (QPushButton* b : {btnAppend, btnInsert, btnDelete}) {
        // A QPushButton in a dialog is auto-default unless told otherwise, and Enter would then
        // press whichever of these has the focus. Enter is kept for btnOk.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    group->addLayout(buttons);
    ScrollBox1 = new QScrollArea(GroupBox2);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The scroll area must resize the row host itself, since rows are added later and the host
    // would otherwise keep its first size.
    ScrollBox1->setWidgetResizable(true);
    m_rowHost = new QWidget(ScrollBox1);
    m_rowHost->setObjectName(QStringLiteral("ScrollBox1Content"));
    m_grid = new QGridLayout(m_rowHost);
    m_grid->setVerticalSpacing(2);
    const QString heads[] = {QStringLiteral("查询项目"), QStringLiteral("运算符"), QStringLiteral("值"),
                             QStringLiteral("逻辑")};
    for (int c = 0; c < 4; ++c)
        m_grid->addWidget(new QLabel(heads[c], m_rowHost), 0, c);
    m_grid->setColumnStretch(0, 3);
    m_grid->setColumnStretch(1, 2);
    m_grid->setColumnStretch(2, 3);
    m_grid->setColumnStretch(3, 2);
    // The headings take grid row 0 and the condition rows 1 to kMaxRows, so the stretch goes to
    // the row after the last possible one. It takes up the spare height and keeps the rows
    // together at the top.
    m_grid->setRowStretch(FindConditions::kMaxRows + 1, 1);
    ScrollBox1->setWidget(m_rowHost);
    group->addWidget(ScrollBox1, 1);
    layout->addWidget(GroupBox2, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(Panel1);
    row->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("确认"), Panel1);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), Panel1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    layout->addWidget(Panel1);

    connect(btnAppend, &QPushButton::clicked, this, &TQueryDlgComFrm::btnAppendClick);
    connect(btnInsert, &QPushButton::clicked, this, &TQueryDlgComFrm::btnInsertClick);
    connect(btnDelete, &QPushButton::clicked, this, &TQueryDlgComFrm::btnDeleteClick);
    connect(btnOk, &QPushButton::clicked, this, &TQueryDlgComFrm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate: the Query folder, the file of this operator and window, the fields, the saved rows.
    const CommonVar& v = dm.vars();
    const AppPaths paths(v.AppPath);
    QDir().mkpath(paths.queryDir());
    QueryFile = paths.queryFile(v.CurUserCode, windowName);
    if (QueryDS)
        m_fields = FindConditions::fieldsOf(*QueryDS);
    btnDelete->setEnabled(false);
    // Needs m_fields and m_grid ready: the saved rows are checked against the number of fields,
    // and the new boxes are filled from the field labels.
    LoadConditions();
    resize(620, 380);
}

// LargeInt gets the 32-bit int limits here and in TypeHighBound. For a type that is not listed
// both functions answer 0, which means no limits are known rather than a range of 0 to 0.
qint64 TQueryDlgComFrm::TypeLowBound(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
        return -32768;
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return std::numeric_limits<int>::min();
    default:
        return 0;
    }
}

qint64 TQueryDlgComFrm::TypeHighBound(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
        return 32767;
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return std::numeric_limits<int>::max();
    default:
        return 0;
    }
}

void TQueryDlgComFrm::LoadConditions() {
    // A row names its field by index into m_fields, so rows from the file pass through sanitized
    // with the present field count before a box shows them.
    m_rows = FindRowList(FindConditions::sanitized(FindConditions::load(QueryFile), int(m_fields.size())));
    syncBoxes();
    btnDelete->setEnabled(true);
    btnAppend->setEnabled(m_rows.canAdd());
    btnInsert->setEnabled(m_rows.canAdd());
}

// False without trying when there is no file name. The OK handler does not look at the answer, so
// a failed save does not keep the dialog open.
bool TQueryDlgComFrm::SaveConditions() {
    return !QueryFile.isEmpty() && FindConditions::save(QueryFile, m_rows.rows());
}

// ---------------------------------------------------------------- the boxes

void TQueryDlgComFrm::syncBoxes() {
    // Setting an index or text from code also fires currentIndexChanged and editTextChanged. While
    // this flag is set, the handlers below leave m_rows alone.
    m_syncing = true;
    while (m_boxes.size() > m_rows.count()) {
        // The set leaves m_boxes before its widgets are deleted, so a focus event raised during
        // deletion gets -1 from rowOf and is ignored.
        const RowBoxes b = m_boxes.takeLast();
        for (QComboBox* c : {b.field, b.op, b.value, b.logic})
            delete c;
    }
    // Boxes are added and removed only at the end; the contents move, not the widgets. Inserting a
    // row between two others creates set 3 (comFields3 and so on, grid row 3), and the loop at the
    // end then refills all three sets from m_rows.
    while (m_boxes.size() < m_rows.count()) {
        const int n = int(m_boxes.size()) + 1;
        RowBoxes b;
        b.field = new QComboBox(m_rowHost);
        b.field->setObjectName(QStringLiteral("comFields%1").arg(n));
        for (const FindField& f : std::as_const(m_fields))
            b.field->addItem(f.label);
        b.op = new QComboBox(m_rowHost);
        b.op->setObjectName(QStringLiteral("comROP%1").arg(n));
        b.op->addItems(FindConditions::operatorTexts());
        b.value = new QComboBox(m_rowHost);
        b.value->setObjectName(QStringLiteral("ComValues%1").arg(n));
        b.value->setEditable(true);
        // Otherwise Enter would add the typed text to the drop-down list.
        b.value->setInsertPolicy(QComboBox::NoInsert);
        b.logic = new QComboBox(m_rowHost);
        b.logic->setObjectName(QStringLiteral("comLOP%1").arg(n));
        b.logic->addItems(FindConditions::logicTexts());
        for (QComboBox* c : {b.field, b.op, b.value, b.logic}) {
            c->setProperty("Tag", 1);
            c->installEventFilter(this);
        }
        b.value->lineEdit()->installEventFilter(this);
        m_grid->addWidget(b.field, n, kField);
        m_grid->addWidget(b.op, n, kOp);
        m_grid->addWidget(b.value, n, kValue);
        m_grid->addWidget(b.logic, n, kLogic);
        // The tab order runs field, operator, value, AND/OR along each row.
        if (!m_boxes.isEmpty())
            setTabOrder(m_boxes.last().logic, b.field);
        setTabOrder(b.field, b.op);
        setTabOrder(b.op, b.value);
        setTabOrder(b.value, b.logic);
        QComboBox* field = b.field;
        QComboBox* op = b.op;
        QComboBox* value = b.value;
        QComboBox* logic = b.logic;
        // The signal activated comes only from a choice by the user, so syncBoxes setting an index
        // does not trigger the preset. The handler keeps the box and looks up its row at the time
        // of the call.
        connect(field, &QComboBox::activated, this, [this, field](int index) {
            const int r = rowOf(field);
            if (r < 0 || m_syncing)
                return;
            // Stored first, because comFieldsClick reads the chosen field from m_rows.
            m_rows.row(r).field = index;
            comFieldsClick(r);
        });
        connect(op, &QComboBox::currentIndexChanged, this, [this, op](int index) {
            const int r = rowOf(op);
            if (r >= 0 && !m_syncing)
                m_rows.row(r).op = index;
        });
        connect(value, &QComboBox::editTextChanged, this, [this, value](const QString& text) {
            const int r = rowOf(value);
            if (r >= 0 && !m_syncing)
                m_rows.row(r).value = text;
        });
        // Uses activated for the same reason as the field box: choosing AND/OR can append a row,
        // which filling the boxes must not do.
        connect(logic, &QComboBox::activated, this, [this, logic](int index) {
            const int r = rowOf(logic);
            if (r < 0 || m_syncing)
                return;
            m_rows.row(r).logic = index;
            comLOPClick(r);
        });
        m_boxes << b;
    }
    for (int i = 0; i < m_rows.count(); ++i) {
        const FindRow& r = m_rows.row(i);
        const RowBoxes& b = m_boxes[i];
        b.field->setCurrentIndex(r.field);
        b.op->setCurrentIndex(r.op);
        b.value->setEditText(r.value);
        b.logic->setCurrentIndex(r.logic);
    }
    m_syncing = false;
}

// Answers the row counted from 0, or -1 for a foreign object, in which case *which is left
// untouched. The line edit inside a value box counts as that box: the one in ComValues2 gives row
// 1 and which 2.
int TQueryDlgComFrm::rowOf(const QObject* box, int* which) const {
    for (int i = 0; i < m_boxes.size(); ++i) {
        const RowBoxes& b = m_boxes[i];
        const QObject* parts[] = {b.field, b.op, b.value, b.logic};
        for (int w = 0; w < 4; ++w) {
            if (parts[w] == box || (w == kValue && box == b.value->lineEdit())) {
                if (which)
                    *which = w;
                return i;
            }
        }
    }
    return -1;
}

// A row outside the boxes is ignored, but which is not checked and must be one of the Which
// values.
void TQueryDlgComFrm::focusBox(int row, int which) {
    if (row < 0 || row >= m_boxes.size())
        return;
    const RowBoxes& b = m_boxes[row];
    QComboBox* parts[] = {b.field, b.op, b.value, b.logic};
    QComboBox* box = parts[which];
    ScrollBox1->ensureWidgetVisible(box);
    box->setFocus();
    if (which == kValue)
        box->lineEdit()->selectAll();
    // Recorded directly as well, since setFocus sends no FocusIn when the box already has the
    // focus or the window is not active. The insert and delete buttons pass no row number to the
    // model.
    m_rows.setFocused(row);
}

bool TQueryDlgComFrm::eventFilter(QObject* watched, QEvent* event) {
    int which = -1;
    // The filter sees every event of the boxes, so the row search runs just for the kinds handled
    // below.
    const int r = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut ||
                          event->type() == QEvent::KeyPress
                      ? rowOf(watched, &which)
                      : -1;
    if (r >= 0) {
        if (event->type() == QEvent::FocusIn) {
            m_rows.setFocused(r);
        } else if (event->type() == QEvent::FocusOut && which == kValue && watched == m_boxes[r].value) {
            // Only the combo box's own FocusOut counts, not that of its line edit, so leaving the
            // value does not show the hint twice.
            ComValuesExit(r);
        } else if (event->type() == QEvent::KeyPress && which == kLogic) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Escape:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Keys that move the focus or close the dialog keep their normal effect; without
                // this the operator could not leave the AND/OR box by keyboard.
                return QDialog::eventFilter(watched, event);
            default:
                break;
            }
            const QString text = key->text();
            // Keys such as the arrows or Shift carry no text, and front() must not be called on an
            // empty string, so they are passed as a null character.
            const bool appended = m_rows.logicKey(r, text.isEmpty() ? QChar() : text.front(),
                                                  key->key() == Qt::Key_Backspace, int(m_fields.size()));
            // True means the key added a row at the end, and the focus moves there. Otherwise the
            // boxes are refreshed to show what the key did to this row.
            if (appended)
                rowsChanged(m_rows.count() - 1);
            else
                syncBoxes();
            return true; // the AND/OR box takes every key
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- row buttons

void TQueryDlgComFrm::rowsChanged(int focusRow) {
    // A negative row means the model changed nothing, so boxes and buttons stay as they are.
    // Otherwise syncBoxes must run before focusBox, because a new row has no boxes until then.
    if (focusRow < 0)
        return;
    syncBoxes();
    btnAppend->setEnabled(m_rows.canAdd());
    btnInsert->setEnabled(m_rows.canAdd());
    btnDelete->setEnabled(m_rows.canDelete());
    focusBox(focusRow, kField);
}

void TQueryDlgComFrm::btnAppendClick() {
    rowsChanged(m_rows.append(int(m_fields.size())));
}

void TQueryDlgComFrm::btnInsertClick() {
    rowsChanged(m_rows.insert(int(m_fields.size())));
}

void TQueryDlgComFrm::btnDeleteClick() {
    rowsChanged(m_rows.remove());
}

void TQueryDlgComFrm::comFieldsClick(int row) {
    const FindRow& r = m_rows.row(row);
    if (r.field < 0 || r.field >= m_fields.size())
        return;
    // The preset changes the row in place, using the field's definition and the login date, so the
    // boxes have to be refreshed afterwards.
    FindConditions::preset(m_rows.row(row), m_fields[r.field], m_dm.vars().LoginDate);
    syncBoxes();
}

void TQueryDlgComFrm::comLOPClick(int row) {
    // True when the choice added a row; it is the last one, hence count - 1.
    if (m_rows.chooseLogic(row, m_rows.row(row).logic, int(m_fields.size())))
        rowsChanged(m_rows.count() - 1);
}

void TQueryDlgComFrm::ComValuesExit(int row) {
    // This only warns: the row keeps its operator and value, and the focus is not brought back.
    if (FindConditions::likeMisused(m_rows.row(row), m_fields))
        ShowHint(m_msg, QStringLiteral("该类型不能使用 LIKE ！"));
}

// ---------------------------------------------------------------- OK

void TQueryDlgComFrm::btnOkClick() {
    if (!QueryDS)
        return;
    // Keeps the dataset's own spelling: a column COMPCODE is found and passed on as COMPCODE.
    // Without such a column the name stays empty.
    QString companyField;
    for (int i = 0; i < QueryDS->fieldCount(); ++i) {
        const QString& name = QueryDS->fieldInfo(i).def.name;
        if (name.compare(QLatin1String("CompCode"), Qt::CaseInsensitive) == 0)
            companyField = name;
    }
    Condition condition;
    const std::optional<FindRefusal> refusal =
        FindConditions::build(m_rows.rows(), m_fields, companyField, m_dm.vars().CurCompCode, condition);
    if (refusal) {
        // The dataset has not been touched yet at this point. The refusal names the row and the
        // box at fault, and the focus goes there.
        ShowHint(m_msg, refusal->message);
        const int which = refusal->box == FindRefusal::Box::Operator ? kOp
                          : refusal->box == FindRefusal::Box::Logic  ? kLogic
                                                                     : kValue;
        focusBox(refusal->row, which);
        return;
    }
    // Taken before setWhere changes the query, so that a failed open can put it back.
    const RowQuery previous = QueryDS->query();
    try {
        QueryDS->close();
        QueryDS->setWhere(condition);
        QueryDS->open();
    } catch (const ConnectionLost&) {
        // Handled ahead of the general case so that a lost connection reaches the caller and is
        // not shown as a faulty condition.
        throw;
    } catch (const std::exception& e) {
        // The list goes back to what it showed; the rows are not kept.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        // Should the earlier query fail as well, no second message appears; only a lost connection
        // is passed on.
        try {
            QueryDS->close();
            QueryDS->setQuery(previous);
            QueryDS->open();
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception&) {
        }
        return;
    }
    // Reached only after a successful open, so neither a failing condition nor a cancelled dialog
    // replaces the saved rows.
    SaveConditions();
    accept();
}

} // namespace aq
