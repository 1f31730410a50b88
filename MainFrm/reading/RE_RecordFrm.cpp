/*
 * Lets an operator type meter readings into a grid and stores them row by row. query() loads the
 * rows and keeps two snapshots of each by RecNo: m_queried for the log and m_stored for what the
 * server is known to hold. Leaving an edited row triggers rowEdited() and storeRow(), which checks
 * the values, applies the reading rules, sends them and reloads the row. Saving retries rows still
 * pending, compares verify codes and logs what changed since the query. m_internal must be set
 * while the code itself changes the dataset, or those changes would be taken for typing.
 */
#include "MainFrm/reading/RE_RecordFrm.h"
#include "MainFrm/reading/RE_MasterCalcDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "MainFrm/reading/RE_DATADlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/GridModel.h"
#include "platform/money/Exact.h"
#include "platform/money/VerifyCode.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

namespace aq {

namespace {



// Gives a value the one text form used for comparing, storing and logging. Null becomes an empty
// text, so null and blank count as equal. A time of midnight is left out, so a date and a
// date-time on the same day compare equal too.
QString text(const QVariant& v) {
    if (v.isNull())
        return QString();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return Exact(v.value<Decimal>()).toString();
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime d = v.toDateTime();
        return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("yyyy-MM-dd"))
                                       : d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString().trimmed();
}

const QString kRecordCaption = QStringLiteral("系统提示");

} // namespace

// These fields feed the snapshots, pending() and restoreAll(). A field added here also needs a
// label in changeText(), otherwise its change would be stored but not named in the log. Quantities
// that storeRow() works out, such as CountTon, are not part of the list.
const QStringList& TRE_RecordFrm::comparedFields() {
    static const QStringList f{QStringLiteral("LastDate"),     QStringLiteral("ThisDate"),   QStringLiteral("LastTon"),
                               QStringLiteral("ThisTon"),      QStringLiteral("MinusLastTon"),
                               QStringLiteral("MinusThisTon"), QStringLiteral("AddTon"),     QStringLiteral("DerateTon"),
                               QStringLiteral("ForfeitTon"),   QStringLiteral("REState")};
    return f;
}

// What the row keeps besides its readings: typed alone, they are stored too.
const QStringList& TRE_RecordFrm::noteFields() {
    static const QStringList f{QStringLiteral("RE_Desc"), QStringLiteral("Sources"), QStringLiteral("NovelMsg")};
    return f;
}

TRE_RecordFrm::TRE_RecordFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TReaderRowsFrm(dm, messages, Lines::Two, "suUserName;suUserCode", parent) {
    setObjectName(QStringLiteral("RE_RecordFrm"));
    setWindowTitle(QStringLiteral("手工抄表"));
    setProperty("Tag", 3012);
    Label11->setText(QStringLiteral("请选择所属年月，抄表范围，查询未抄表数据..."));
    m_states = new ClientDataSet(this);
    // The name is looked up anew in m_states, so the column follows the list once FormShow() has
    // loaded it. Without a match the normal code reads 正常 and any other code stands for itself.
    cdsDetail->addCalculatedField(
        QStringLiteral("StateName"), FieldType::String,
        [this](const RecordRef& r) {
            const QString code = r.value(QStringLiteral("REState")).toString().trimmed();
            if (m_states->isActive()) {
                const int c = m_states->fieldIndex(QStringLiteral("StateCode"));
                const int n = m_states->fieldIndex(QStringLiteral("StateName"));
                // A missing column gives index -1, which ends the loop before its first pass and
                // leads to the fallback below.
                for (int i = 0; c >= 0 && n >= 0 && i < m_states->recordCount(); ++i)
                    if (m_states->valueAt(i, c).toString().trimmed() == code)
                        return QVariant(m_states->valueAt(i, n).toString().trimmed());
            }
            return QVariant(code == reading::kStateNormal ? QStringLiteral("正常") : code);
        },
        QStringLiteral("水表状态"));
    const std::tuple<const char*, const char*, int> columns[] = {
        {"Recorded", "已抄", 40},        {"Novel", "异常", 40},           {"MeterNo", "水表编号", 100},
        {"ThisDate", "抄表日期", 90},    {"FullName", "用户名称", 120},   {"MeterName", "表名", 80},
        {"CustID", "用户编号", 90},      {"AvgTon", "参考水量", 70},      {"LastTon", "上期行度", 70},
        {"ThisTon", "本期行度", 70},     {"AddTon", "追补水量", 60},      {"RecordTon", "实抄水量", 70},
        {"CountTon", "应收水量", 70},    {"MinusLastTon", "逆向上期", 60}, {"MinusThisTon", "逆向本期", 60},
        {"DerateTon", "分流水量", 60},   {"ForfeitTon", "罚款水量", 60},  {"REState", "水表状态", 70},
        {"LastDate", "上期抄表", 90},    {"Sources", "供水来源", 80},     {"RE_Desc", "备注", 140},
        {"NovelMsg", "异常原因", 140}};
    for (const auto& [f, label, width] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(label), width);
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    for (const char* hidden : {"MeterName", "CustID", "MinusLastTon", "MinusThisTon"})
        dxDBGrid1->setColumnVisible(dxDBGrid1->columnByField(QString::fromLatin1(hidden)), false);
    // Read and abnormal as words; the state and the source by their names,
    // picked from their lists (filled when the lists are loaded).
    dxDBGrid1->setColumnChoices(dxDBGrid1->columnByField(QStringLiteral("Recorded")),
                                {{QStringLiteral("0"), QStringLiteral("未抄")}, {QStringLiteral("1"), QStringLiteral("已抄")}});
    dxDBGrid1->setColumnChoices(dxDBGrid1->columnByField(QStringLiteral("Novel")),
                                {{QStringLiteral("0"), QString()},
                                 {QStringLiteral("1"), QStringLiteral("通过")},
                                 {QStringLiteral("2"), QStringLiteral("异常")}});
    dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QStringLiteral("CountTon")), QStringLiteral("0"));
    dxDBGrid1->setColumnDisplayFormat(dxDBGrid1->columnByField(QStringLiteral("DerateTon")), QStringLiteral("0"));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    dxDBGrid1->setEditable(true);
    // The list's own tool bar stays hidden: only Ctrl+S reaches its save.
    if (ToolBar1)
        ToolBar1->setVisible(false);

    // Criteria on the first line, buttons and the legend on the second.
    edPeriod = new QLineEdit(QString::number(dm.vars().CurrPeriod), m_bar);
    edPeriod->setObjectName(QStringLiteral("edPeriod"));
    edPeriod->setReadOnly(true);
    addReaderBoxes();
    edCust = new QLineEdit(m_bar);
    edCust->setObjectName(QStringLiteral("edCust"));
    edCust->installEventFilter(this);
    cbState = new QComboBox(m_bar);
    cbState->setObjectName(QStringLiteral("cbState"));
    // The order matters: query() turns the index into the server's value by subtracting one.
    cbState->addItems({QStringLiteral("全部"), QStringLiteral("未抄"), QStringLiteral("已抄")});
    btnQuery = new QPushButton(QStringLiteral("查询"), m_bar);
    btnEdit = new QPushButton(QStringLiteral("修改"), m_bar);
    btnCalc = new QPushButton(QStringLiteral("计算"), m_bar);
    btnCalc->setToolTip(QStringLiteral("批量计算总分表"));
    btnState = new QPushButton(QStringLiteral("更新状态"), m_bar);
    btnState->setToolTip(QStringLiteral("更新水表当前状态信息"));
    addCriteria({{"所属年月", edPeriod}, {"抄表员", cbReader}, {"区册", cbBook}, {"用户编号", edCust}, {"状态", cbState}});
    m_criteria->addStretch(1);
    for (QPushButton* b : {btnQuery, btnEdit, btnCalc, btnState})
        m_buttons->addWidget(b);
    edPeriod->setMinimumWidth(70);
    for (QWidget* w : {static_cast<QWidget*>(cbReader), static_cast<QWidget*>(cbBook), static_cast<QWidget*>(edCust)})
        w->setMinimumWidth(120);
    btnState->setMinimumWidth(btnState->fontMetrics().horizontalAdvance(btnState->text()) + 20);
    // The legend kind is copied into each handler, because l no longer exists when a label is
    // clicked.
    for (const readmng::LegendLabel& l : readmng::legendLabels(true))
        addLegend(l.text, l.colour, [this, w = l.which] { legend(w); });
    m_buttons->addStretch(1);
    connect(btnQuery, &QPushButton::clicked, this, [this] { query(); });
    connect(edCust, &QLineEdit::returnPressed, this, [this] { query(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { editTicked(); });
    connect(btnCalc, &QPushButton::clicked, this, [this] { calculate(); });
    connect(btnState, &QPushButton::clicked, this, [this] { updateStates(); });
    if (actEdit) {
        // Ctrl+M is 修改 here.
        QObject::disconnect(actEdit, &QAction::triggered, this, nullptr);
        // The action's earlier connections to this window are removed first, so that one key press
        // does not run the inherited edit as well.
        connect(actEdit, &QAction::triggered, this, [this] { editTicked(); });
        actEdit->setEnabled(true);
    }
    if (actNew)
        actNew->setEnabled(false);
    if (actDel)
        actDel->setEnabled(false);
    // Stores a row as soon as its edit ends. Entering Edit notes the row, and the return to Browse
    // hands it to rowEdited(). The row must be noted at the start, because the cursor may already
    // stand elsewhere when the edit is over. recNo() counts from 1 and rows from 0, hence the
    // minus one.
    connect(cdsDetail, &ClientDataSet::stateChanged, this, [this](ClientDataSet::State s) {
        if (m_internal)
            return;
        if (s == ClientDataSet::State::Edit) {
            m_editRow = cdsDetail->recNo() - 1;
        } else if (s == ClientDataSet::State::Browse && m_editRow >= 0) {
            const int row = m_editRow;
            // Cleared before the call, so that a further state change during storing finds no row
            // and does not store it twice.
            m_editRow = -1;
            rowEdited(row);
        }
    });
}

// Loads the pick lists for the state and source columns from cache files. A list that is not
// active, or lacks one of the two columns, yields no choices instead of an error. applyRights()
// comes last and at this point mainly settles which columns show; query() calls it again for the
// opened rows.
void TRE_RecordFrm::FormShow() {
    TReaderRowsFrm::FormShow();
    const QString company = m_dm.vars().CurCompCode.trimmed();
    custfiles::loadCacheFile(m_dm, *m_states, QStringLiteral("RE_States.dat"));
    const auto choicesOf = [](ClientDataSet& list, const char* code, const char* name) {
        QList<std::pair<QString, QString>> out;
        const int c = list.fieldIndex(QString::fromLatin1(code)), n = list.fieldIndex(QString::fromLatin1(name));
        for (int i = 0; list.isActive() && c >= 0 && n >= 0 && i < list.recordCount(); ++i)
            out.append({list.valueAt(i, c).toString().trimmed(), list.valueAt(i, n).toString().trimmed()});
        return out;
    };
    auto states = choicesOf(*m_states, "StateCode", "StateName");
    // The normal state must be selectable even when the cached list lacks it, since readings are
    // normally stored with that code.
    bool normal = false;
    for (const auto& st : states)
        normal = normal || st.first == reading::kStateNormal;
    if (!normal)
        states.prepend({reading::kStateNormal, QStringLiteral("正常")});
    dxDBGrid1->setColumnChoices(dxDBGrid1->columnByField(QStringLiteral("REState")), states);
    ClientDataSet sources;
    custfiles::loadCacheFile(m_dm, sources, custfiles::cacheName("RE_Sources_", company));
    auto sourceChoices = choicesOf(sources, "SourceCode", "SourceName");
    // An empty entry comes first, so a row without a source has a matching choice and a source can
    // be taken away again.
    sourceChoices.prepend({QString(), QString()});
    dxDBGrid1->setColumnChoices(dxDBGrid1->columnByField(QStringLiteral("Sources")), sourceChoices);
    applyRights();
}

// Works in two stages. Column visibility can be set at any time, but the read-only flags belong to
// the fields of an open dataset, so they wait for query() to call again after loading.
void TRE_RecordFrm::applyRights() {
    const auto show = [this](const char* f, bool on) {
        dxDBGrid1->setColumnVisible(dxDBGrid1->columnByField(QString::fromLatin1(f)), on);
    };
    show("MinusLastTon", HavePower(m_dm, 3012004));
    show("MinusThisTon", HavePower(m_dm, 3012004));
    show("AddTon", HavePower(m_dm, 3012005));
    show("DerateTon", HavePower(m_dm, 3012006));
    show("ForfeitTon", HavePower(m_dm, 3012007));
    if (!cdsDetail->isActive())
        return;
    // The abnormality reason is the server's (what its check finds): shown,
    // not typed, so nothing typed there is dropped by the store.
    QStringList editable{QStringLiteral("Selected"), QStringLiteral("ThisTon"), QStringLiteral("REState"),
                         QStringLiteral("Sources"), QStringLiteral("RE_Desc")};
    if (HavePower(m_dm, 3012001))
        editable << QStringLiteral("LastTon") << QStringLiteral("MinusLastTon");
    if (HavePower(m_dm, 3012002))
        editable << QStringLiteral("LastDate");
    if (HavePower(m_dm, 3012003))
        editable << QStringLiteral("ThisDate");
    if (HavePower(m_dm, 3012005))
        editable << QStringLiteral("AddTon");
    if (HavePower(m_dm, 3012006))
        editable << QStringLiteral("DerateTon");
    if (HavePower(m_dm, 3012007))
        editable << QStringLiteral("ForfeitTon");
    // Starts from locked: a field missing from the editable list becomes read-only, including
    // fields the server adds to the packet later. StateName is passed over because it is
    // calculated. put() lifts these flags for a moment when the program itself writes.
    for (int i = 0; i < cdsDetail->fieldCount(); ++i) {
        const QString name = cdsDetail->fieldInfo(i).def.name;
        if (name.compare(QStringLiteral("StateName"), Qt::CaseInsensitive) == 0)
            continue;
        bool on = false;
        for (const QString& e : editable)
            on = on || name.compare(e, Qt::CaseInsensitive) == 0;
        cdsDetail->setFieldReadOnly(name, !on);
    }
}

// A double click or F3 in the customer box opens the picker. Returning true ends the event there,
// so the box does not handle it as well; anything else goes to the base class.
bool TRE_RecordFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edCust && edCust->hasFocus()) {
        if (event->type() == QEvent::MouseButtonDblClick ||
            (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3)) {
            pickCustomer();
            return true;
        }
    }
    return TReaderRowsFrm::eventFilter(watched, event);
}

void TRE_RecordFrm::pickCustomer() {
    // The dialog is held here because its dataset is read after it has closed; its selected row
    // must live until the customer number is copied.
    auto picker = std::make_unique<TCustQueryDlgFrm>(m_dm, m_msg, this);
    if (m_msg.execDialog(*picker) == QDialog::Accepted && picker->cdsDetail->isActive() &&
        !picker->cdsDetail->isEmpty()) {
        edCust->setText(picker->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed());
        query();
    }
}

// An unknown field gives a null value, which text() turns into an empty one. Comparisons therefore
// stay quiet about it, while the required-field check of storeRow() refuses it.
QVariant TRE_RecordFrm::at(int row, const QString& field) const {
    const int f = cdsDetail->fieldIndex(field);
    return f < 0 ? QVariant() : cdsDetail->valueAt(row, f);
}

// Writes a value on the program's behalf, even into a field locked for the operator, and restores
// the lock afterwards. m_internal keeps the write from being seen as an edit. It is false on
// return whatever it was before, so this must not be called inside a longer m_internal section.
void TRE_RecordFrm::put(int row, const QString& field, const QVariant& value) {
    const int f = cdsDetail->fieldIndex(field);
    if (f < 0)
        return;
    // The server's figures go in whatever the operator may edit.
    const bool readOnly = cdsDetail->fieldInfo(f).readOnly;
    m_internal = true;
    cdsDetail->setFieldReadOnly(cdsDetail->fieldInfo(f).def.name, false);
    cdsDetail->setValueAt(row, f, value);
    cdsDetail->setFieldReadOnly(cdsDetail->fieldInfo(f).def.name, readOnly);
    m_internal = false;
}

TRE_RecordFrm::Snapshot TRE_RecordFrm::snapshotOf(int row) const {
    Snapshot s;
    for (const QString& f : comparedFields() + noteFields())
        s.values.insert(f, at(row, f));
    // Recorded is kept beside the compared fields so that storeRow() can tell whether the row was
    // unread. pending() does not compare it.
    s.values.insert(QStringLiteral("Recorded"), at(row, QStringLiteral("Recorded")));
    return s;
}

// A row is pending when its shown values differ as text from the last known server state. A RecNo
// without a snapshot is compared with empty values, so any filled field makes it pending.
bool TRE_RecordFrm::pending(int row) const {
    const Snapshot was = m_stored.value(at(row, QStringLiteral("RecNo")).toLongLong());
    const Snapshot now = snapshotOf(row);
    for (const QString& f : comparedFields() + noteFields())
        if (text(was.values.value(f)) != text(now.values.value(f)))
            return true;
    return false;
}

// Replaces the whole grid, and with it both snapshot maps and any typed value that was not stored.
// A customer number alone is enough; without one a reader is required.
void TRE_RecordFrm::query() {
    if (readmng::busy())
        return;
    const QString reader = readerCode();
    const QString cust = edCust->text().trimmed();
    if (reader.isEmpty() && cust.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择抄表员或输入用户编号查询!"));
        cbReader->setFocus();
        return;
    }
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    parts::Hourglass cursor;
    try {
        // 全部 (index 0) becomes -1 for no restriction, 未抄 (1) becomes 0 and 已抄 (2) becomes 1,
        // matching the values of the Recorded column.
        const int recorded = cbState->currentIndex() <= 0 ? -1 : cbState->currentIndex() - 1;
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("RE_RecordQuery"), {edPeriod->text().trimmed().toInt(), m_dm.vars().CurCompCode.trimmed(),
                                               recorded, reader, bookCode(), cust});
        // Closing and reloading change the dataset's state, which must not start a store of the
        // row edited last. The filter left by the legend or the ticks is dropped too, so all the
        // new rows show.
        m_internal = true;
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        cdsDetail->openFromPacket(r.data);
        m_internal = false;
        applyRights();
        m_queried.clear();
        m_stored.clear();
        const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
        for (int i = 0; i < cdsDetail->recordCount(); ++i) {
            // Both maps start out equal. m_stored then moves on with each reload(), while
            // m_queried stays until a save has logged the difference.
            m_queried.insert(cdsDetail->valueAt(i, rec).toLongLong(), snapshotOf(i));
            m_stored.insert(cdsDetail->valueAt(i, rec).toLongLong(), snapshotOf(i));
        }
        // Ready for the readings: the first row's reading cell takes what
        // is typed.
        if (cdsDetail->recordCount() > 0) {
            dxDBGrid1->view()->setCurrentIndex(
                dxDBGrid1->model()->indexForDatasetRow(0, dxDBGrid1->columnByField(QStringLiteral("ThisTon"))));
            dxDBGrid1->view()->setFocus();
        }
    } catch (const ConnectionLost&) {
        // The flag is reset on the error paths too; left set, it would make the window ignore
        // later edits and store nothing.
        m_internal = false;
        throw;
    } catch (const std::exception& e) {
        m_internal = false;
        ShowSysError(m_msg, exceptionText(e));
    }
}

// Collects the system parameters that the reading rules need. storeRow() calls this for each row,
// so the rules get the values as they are at that moment.
reading::Params TRE_RecordFrm::params() const {
    reading::Params p;
    TMainDM& dm = m_dm;
    p.reAudit = custfiles::param(dm, "RE_Audit");
    p.except = custfiles::param(dm, "RE_Except") != 0;
    p.except1 = custfiles::param(dm, "RE_Except1") != 0;
    p.except3 = custfiles::param(dm, "RE_Except3") != 0;
    p.percent = readmng::decimalOf(custfiles::paramText(dm, "RE_Percent"));
    p.changCycle = custfiles::param(dm, "ChangCycle");
    p.pToll = custfiles::param(dm, "pToll") != 0;
    return p;
}

// Readings may change while the period is started (IsStart 1) and not yet closed (IsCheck 0). A
// missing or empty period dataset counts as not started. Both refusals tell the operator why.
bool TRE_RecordFrm::periodOpen() {
    ClientDataSet* p = m_dm.CurrYearMonth;
    const bool started =
        p && p->isActive() && !p->isEmpty() && p->fieldByName(QStringLiteral("IsStart")).value().toInt() == 1;
    if (!started) {
        m_msg.showMessage(kRecordCaption, QStringLiteral(" 所属年月没有被启用，请与管理员联系! "), MsgIcon::Information);
        return false;
    }
    if (p->fieldByName(QStringLiteral("IsCheck")).value().toInt() != 0) {
        m_msg.showMessage(kRecordCaption, QStringLiteral(" 所属年月已经月结，不能再修改抄表数据，请与管理员联系! "),
                          MsgIcon::Information);
        return false;
    }
    return true;
}

// Puts the last known server values back into the rows. Rows without a snapshot are left alone,
// since there is nothing to restore them from.
void TRE_RecordFrm::restoreAll() {
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    for (int i = 0; i < cdsDetail->recordCount(); ++i) {
        const auto it = m_stored.constFind(cdsDetail->valueAt(i, rec).toLongLong());
        if (it == m_stored.constEnd())
            continue;
        for (auto v = it->values.begin(); v != it->values.end(); ++v)
            put(i, v.key(), v.value());
    }
}

namespace {

// "<label><before>]改为：[<after>]" for each field whose text changed.
QString diffText(const QVariantMap& was, const QVariantMap& now,
                 std::initializer_list<std::pair<const char*, QString>> labels) {
    // Each label ends in an open bracket that this loop closes. A reading changed from 120 to 135
    // gives "更改本期行度，由：[120]改为：[135]". Unchanged fields add nothing, so an empty result means no
    // difference, and callers rely on that.
    QString out;
    for (const auto& [f, label] : labels) {
        const QString field = QString::fromLatin1(f);
        const QString before = text(was.value(field)), after = text(now.value(field));
        if (before != after)
            out += label + before + QStringLiteral("]改为：[") + after + u']';
    }
    return out;
}

} // namespace

// Names the changes between two snapshots in a fixed order. stateAsMeter merely picks the wording
// for the state: storeRow() passes false and actSaveExecute() passes true.
QString TRE_RecordFrm::changeText(const Snapshot& was, const Snapshot& now, bool stateAsMeter) {
    return diffText(was.values, now.values,
                    {{"LastDate", QStringLiteral("更改上期抄表日期，由：[")},
                     {"ThisDate", QStringLiteral("更改本期抄表日期，由：[")},
                     {"LastTon", QStringLiteral("更改上期行度，由：[")},
                     {"ThisTon", QStringLiteral("更改本期行度，由：[")},
                     {"MinusLastTon", QStringLiteral("更改逆向上期行度，由：[")},
                     {"MinusThisTon", QStringLiteral("更改逆向本期行度，由：[")},
                     {"AddTon", QStringLiteral("更改追补水量，由：[")},
                     {"DerateTon", QStringLiteral("更改分流水量，由：[")},
                     {"ForfeitTon", QStringLiteral("更改水损量，由：[")},
                     {"REState", stateAsMeter ? QStringLiteral("更改水表状态，由：[") : QStringLiteral("抄表状态，由：[")}});
}

// Covers the note fields, which changeText() leaves out. They appear in the entry written when a
// row is stored.
QString TRE_RecordFrm::noteText(const Snapshot& was, const Snapshot& now) {
    return diffText(was.values, now.values,
                    {{"RE_Desc", QStringLiteral("更改备注，由：[")},
                     {"Sources", QStringLiteral("更改供水来源，由：[")},
                     {"NovelMsg", QStringLiteral("更改异常原因，由：[")}});
}

// Reads the stored row back into the grid: what the server stored, or, after
// a refusal, what it still holds.
bool TRE_RecordFrm::reload(int row) {
    const qint64 recNo = at(row, QStringLiteral("RecNo")).toLongLong();
    try {
        ClientDataSet one;
        one.setConnection(&m_dm.connection());
        one.setStatement(QStringLiteral("RE_DATA.entry"));
        one.setWhere(Condition::eq(QStringLiteral("RecNo"), recNo));
        one.open();
        if (one.isEmpty())
            return false;
        // Copies by name, so the two field lists need not match. Fields that are not plain data in
        // the grid, such as the calculated StateName, are passed over.
        for (int f = 0; f < one.fieldCount(); ++f) {
            const QString name = one.fieldInfo(f).def.name;
            const int mine = cdsDetail->fieldIndex(name);
            if (mine >= 0 && cdsDetail->fieldInfo(mine).kind == FieldKind::Data)
                put(row, name, one.valueAt(0, f));
        }
        // From here the row counts as stored and is no longer pending. If the record is gone or
        // the read fails, the snapshot stays as it was and false is returned.
        m_stored.insert(recNo, snapshotOf(row));
        return true;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowSysError(m_msg, exceptionText(e));
        return false;
    }
}

void TRE_RecordFrm::rowEdited(int row) {
    if (row < 0 || row >= cdsDetail->recordCount())
        return;
    // A refused row keeps the cursor; a stored one, or one the server
    // refused, passes it on.
    if (storeRow(row) == Stored::Refused)
        return;
    // row counts from 0 and setRecNo() from 1, so the next row is row + 2: after row 0 the cursor
    // goes to record 2. On the last row it stays.
    if (row + 1 < cdsDetail->recordCount())
        cdsDetail->setRecNo(row + 2);
}

// Checks one row and sends it to the server. Refused means a check here or the operator stopped
// it, Failed that the server did not accept it, and Done that it was stored or had nothing to
// store. The rules work on the copy r, and the derived figures reach the grid after the last
// possible refusal, so a refused row still shows what was typed.
TRE_RecordFrm::Stored TRE_RecordFrm::storeRow(int row) {
    if (row < 0 || row >= cdsDetail->recordCount())
        return Stored::Refused;
    const qint64 recNo = at(row, QStringLiteral("RecNo")).toLongLong();
    // The baseline for every comparison below is what the server last held, not what the query
    // first returned.
    const Snapshot was = m_stored.value(recNo);
    const auto refuse = [this](const QString& t) {
        m_msg.showMessage(kRecordCaption, t, MsgIcon::Information);
        return Stored::Refused;
    };
    // What the operator typed in the reason, before the rules add to it.
    const QString typedReason = text(at(row, QStringLiteral("NovelMsg")));
    // 1. Required fields, in order.
    const std::pair<const char*, const char*> required[] = {
        {"REState", "状态"},      {"LastTon", "上期行度"},   {"ThisTon", "本期行度"}, {"MinusLastTon", "逆向上期"},
        {"MinusThisTon", "逆向本期"}, {"LastDate", "上期抄表"}, {"ThisDate", "抄表日期"}, {"DerateTon", "分流水量"},
        {"MeterNo", "水表编号"},  {"CustID", "用户编号"}};
    // Stops at the first empty field, so the order of the table decides which one is named. A zero
    // is not empty and passes.
    for (const auto& [f, label] : required)
        if (text(at(row, QString::fromLatin1(f))).isEmpty())
            return refuse(QString::fromUtf8(label) + QStringLiteral("不能为空，请重新输入。"));
    // 2. The period; a closed one discards every pending change.
    if (!periodOpen()) {
        restoreAll();
        return Stored::Refused;
    }
    const QDateTime lastDate = at(row, QStringLiteral("LastDate")).toDateTime();
    const QDateTime thisDate = at(row, QStringLiteral("ThisDate")).toDateTime();
    // Just the previous date goes back to its stored value; the other typed values stay for
    // correction.
    if (lastDate.isValid() && thisDate.isValid() && lastDate > thisDate) {
        put(row, QStringLiteral("LastDate"), was.values.value(QStringLiteral("LastDate")));
        return refuse(QStringLiteral("注意：\"上期抄表日期\"不能大于\"本期抄表日期\"。"));
    }
    reading::Row r;
    r.state = text(at(row, QStringLiteral("REState")));
    r.lastTon = at(row, QStringLiteral("LastTon")).toLongLong();
    r.thisTon = at(row, QStringLiteral("ThisTon")).toLongLong();
    r.minusLastTon = at(row, QStringLiteral("MinusLastTon")).toLongLong();
    r.minusThisTon = at(row, QStringLiteral("MinusThisTon")).toLongLong();
    // A meter without a multiple counts once; taking null as 0 would wipe out the quantity.
    r.multiple = at(row, QStringLiteral("Multiple")).isNull() ? Decimal(1) : readmng::decimalOf(at(row, QStringLiteral("Multiple")));
    r.maxTon = at(row, QStringLiteral("MaxTon")).toLongLong();
    r.recordTon = at(row, QStringLiteral("RecordTon")).toLongLong();
    r.addTon = at(row, QStringLiteral("AddTon")).toLongLong();
    r.derateTon = readmng::decimalOf(at(row, QStringLiteral("DerateTon")));
    r.forfeitTon = at(row, QStringLiteral("ForfeitTon")).toLongLong();
    r.avgTon = readmng::decimalOf(at(row, QStringLiteral("AvgTon")));
    r.desc = at(row, QStringLiteral("RE_Desc")).toString();
    r.novel = at(row, QStringLiteral("Novel")).toInt();
    r.novelMsg = at(row, QStringLiteral("NovelMsg")).toString();
    // The highest value of the register is itself allowed: with MaxTon 9999 a reading of 9999
    // passes and 10000 is refused.
    if (r.thisTon > r.maxTon)
        return refuse(QStringLiteral("录入的本期行度不能超过最大示值:%1,请检查!").arg(r.maxTon));
    if (r.lastTon < 0)
        return refuse(QStringLiteral("录入的上期行度不能小于0,请检查!"));
    if (r.thisTon < 0)
        return refuse(QStringLiteral("录入的本期行度不能小于0,请检查!"));
    // Order was checked above, so this catches equal dates. The period between two readings must
    // not be empty.
    if (lastDate.isValid() && lastDate == thisDate)
        return refuse(QStringLiteral("上期抄表日期与本期抄表日期相同，不能保存,请检查!"));
    const QString meter = text(at(row, QStringLiteral("MeterNo")));
    // Going on needs a true answer; otherwise the operator is told that later data exist for this
    // meter.
    if (!m_dm.IsLastDatesOfMonth(meter, text(at(row, QStringLiteral("ThisDate"))),
                                 at(row, QStringLiteral("YearMonth")).toInt()))
        return refuse(QStringLiteral("存在此抄表日期以后的数据，不能保存,请检查!"));
    const reading::Params prm = params();
    // With this parameter set, a changed previous reading needs the operator's consent. Under
    // RE_Audit 1 the row is also marked 2, shown as 异常, with the reason added to those already
    // there.
    if (custfiles::param(m_dm, "RE_Except2") != 0 && r.lastTon != was.values.value(QStringLiteral("LastTon")).toLongLong()) {
        if (m_msg.ask(kRecordCaption, QStringLiteral("此次操作修改了\"上期行度\",是否确认？"), MsgButtons::YesNo) !=
            MsgAnswer::Yes)
            return Stored::Refused;
        if (prm.reAudit == 1) {
            r.novel = 2;
            r.novelMsg = reading::appendReason(r.novelMsg, QStringLiteral("上期示值变动"));
        }
    }
    // The reading rule; then read and the billable quantity.
    reading::Below answer = reading::Below::Keep;
    // A reading below the previous one has three explanations. The first question settles a
    // rollover and the second a faulty meter; two refusals leave Keep, so the rule still gets a
    // definite answer.
    if (reading::belowPrevious(r)) {
        if (m_msg.ask(kRecordCaption, reading::kQuestionRollover, MsgButtons::YesNo) == MsgAnswer::Yes)
            answer = reading::Below::Rollover;
        else if (m_msg.ask(kRecordCaption, QStringLiteral("请注意:\"本期行度\"小于\"上期行度\",如果是水表故障,请录入追补水量！"),
                           MsgButtons::YesNo) == MsgAnswer::Yes)
            answer = reading::Below::Fault;
    }
    // The order is fixed: the rule completes the figures in r, the billable quantity is worked out
    // from them, and the band check then judges the finished row.
    reading::applyReadingRule(r, prm, answer);
    r.countTon = reading::billableQuantity(r);
    // The band, entry grid's way: the reason is added, only with RE_Audit 1.
    const reading::BandCheck band = reading::checkBand(r, prm);
    // An empty question means the quantity lies within the band. Otherwise anything but OK refuses
    // the row and leaves the grid as typed.
    if (!band.question.isEmpty()) {
        if (m_msg.ask(kRecordCaption, band.question, MsgButtons::OkCancel) != MsgAnswer::Ok)
            return Stored::Refused;
        if (prm.reAudit == 1) {
            r.novel = 2;
            r.novelMsg = reading::appendReason(r.novelMsg, band.reason);
        }
    }
    // All checks are passed, so the results may now go into the grid. They must be there before
    // the snapshot below, which reads the grid and not r.
    put(row, QStringLiteral("REState"), r.state);
    put(row, QStringLiteral("RecordTon"), r.recordTon);
    put(row, QStringLiteral("AddTon"), r.addTon);
    put(row, QStringLiteral("CountTon"), QVariant::fromValue(r.countTon));
    put(row, QStringLiteral("Novel"), r.novel);
    put(row, QStringLiteral("NovelMsg"), r.novelMsg);
    put(row, QStringLiteral("RE_Desc"), r.desc);
    put(row, QStringLiteral("Recorded"), 1);
    // A row is stored when anything it keeps changed, and an unread row
    // whenever it was edited: a reading equal to the last one is a reading.
    const Snapshot now = snapshotOf(row);
    const QString changes = changeText(was, now, false);
    // The rules may have added to the reason. For the log the text found on entry is put back, so
    // that the notes do not present the added words as typed by the operator.
    Snapshot typed = now;
    typed.values.insert(QStringLiteral("NovelMsg"), typedReason);
    const QString notes = noteText(was, typed);
    // Taken from the stored snapshot, because the grid itself already says Recorded 1 at this
    // point.
    const bool unread = was.values.value(QStringLiteral("Recorded")).toInt() != 1;
    if (changes.isEmpty() && !unread && !pending(row))
        return Stored::Done;
    // Sends the adjusted figures of r together with the dates and source as shown. The log entry
    // is written on success only, with both the changes and the notes.
    const bool stored = m_dm.DatasUpdate(readmng::readingValues(recNo, text(at(row, QStringLiteral("LastDate"))),
                                                                text(at(row, QStringLiteral("ThisDate"))), r,
                                                                text(at(row, QStringLiteral("Sources")))));
    if (stored)
        AddLog(m_dm, QStringLiteral("3013002"),
               QStringLiteral("手工抄表成功，水表号：[") + meter + u']' + changes + notes);
    // What the server holds now, stored or refused.
    reload(row);
    // After a failure reload() has normally put the server's values back, so the row may no longer
    // look pending. The returned Failed is then the remaining sign of the refusal.
    return stored ? Stored::Done : Stored::Failed;
}

void TRE_RecordFrm::actSaveExecute() {
    if (!cdsDetail->isActive())
        return;
    // Ends an edit that is still open, so that its row goes through rowEdited() before the rows
    // are examined.
    cdsDetail->checkBrowseMode();
    // 1. What a refused row still shows is stored now, or named below.
    QStringList unsaved;
    // A row is named when storing did not end in Done, or when it still differs afterwards. Both
    // tests are needed: a server refusal reloads the row, which can make pending() false although
    // the typed reading was lost.
    for (int i = 0; i < cdsDetail->recordCount(); ++i)
        if (pending(i) && (storeRow(i) != Stored::Done || pending(i)))
            unsaved << QStringLiteral("第%1行,水表号：[%2]").arg(i + 1).arg(text(at(i, QStringLiteral("MeterNo"))));
    // 2. Every row's verify code against what it shows.
    for (int i = 0; i < cdsDetail->recordCount(); ++i) {
        // The code is worked out again from the two readings and the billable quantity and
        // compared with the one in the row. The first mismatch ends the save before anything is
        // logged, and m_queried stays unchanged, so a later save still logs these changes.
        const QString code = reading::verifyCode(at(i, QStringLiteral("LastTon")).toLongLong(),
                                                 at(i, QStringLiteral("ThisTon")).toLongLong(),
                                                 readmng::decimalOf(at(i, QStringLiteral("CountTon"))));
        if (code != text(at(i, QStringLiteral("VerifyCode")))) {
            m_msg.showMessage(kRecordCaption, QStringLiteral("第%1行校验码不正确，请检查!").arg(i + 1), MsgIcon::Information);
            return;
        }
    }
    // 3. The changes the server holds since the query, logged.
    {
        PleaseWait wait(this, QStringLiteral(" 正在保存抄表数据, 请稍等..."));
        for (int i = 0; i < cdsDetail->recordCount(); ++i) {
            const qint64 recNo = at(i, QStringLiteral("RecNo")).toLongLong();
            // Compares two server states, not the grid, so unsaved typing is not logged as a
            // change. Steps in between collapse: 120 corrected to 130 and then to 135 is logged as
            // 120 to 135.
            const QString changes = changeText(m_queried.value(recNo), m_stored.value(recNo), true);
            if (!changes.isEmpty())
                AddLog(m_dm, QStringLiteral("3012"),
                       QStringLiteral("记录号%1,水表号：[%2] ").arg(recNo).arg(text(at(i, QStringLiteral("MeterNo")))) +
                           changes);
        }
    }
    // Starts a new baseline, so that a second save does not log the same changes again. This also
    // happens when some rows are reported as unsaved, because the log covered stored values alone.
    m_queried = m_stored;
    if (!unsaved.isEmpty()) {
        m_msg.showMessage(kRecordCaption,
                          QStringLiteral("以下抄表数据没有保存,请检查:\n") + unsaved.join(u'\n'),
                          MsgIcon::Information);
        return;
    }
    m_msg.showMessage(kRecordCaption, QStringLiteral("保存成功!"), MsgIcon::Information);
}

void TRE_RecordFrm::editTicked() {
    // The checks run from left to right: ticked rows are asked for before the period is looked at,
    // and either refusal tells its own reason. The dialog then gets the rows as a list of RecNo
    // values with the sort order appended to the condition.
    if (!cdsDetail->isActive() || !filterTicked(QStringLiteral("请选择要修改的记录！")) || !periodOpen())
        return;
    ShowEditDlg(m_msg, new TRE_DATADlgFrm(m_dm, m_msg, this), QStringLiteral("M"),
                QStringLiteral(" RecNo in (%1) order by RecNo").arg(recNoList()), 0);
    // What the dialog stored is read again; nothing is pending here.
    query();
}

void TRE_RecordFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    // The row is fixed before the dialog opens and used again after it, so the reload reaches the
    // row that was clicked. Reading back one row leaves values still pending in the others
    // untouched, unlike query().
    const int row = cdsDetail->recNo() - 1;
    ShowEditDlg(m_msg, new TRE_DATADlgFrm(m_dm, m_msg, this), QStringLiteral("M"),
                QStringLiteral("RecNo = %1").arg(at(row, QStringLiteral("RecNo")).toLongLong()), 0);
    reload(row);
}

void TRE_RecordFrm::updateStates() {
    if (!cdsDetail->isActive() || !filterTicked(QStringLiteral("请选择要更新状态的水表！")))
        return;
    // Sends the state shown in the grid for each ticked meter. The query afterwards also removes
    // the filter that narrowed the list to the ticks.
    for (int i = 0; i < cdsDetail->recordCount(); ++i)
        UpdateState(m_dm, text(at(i, QStringLiteral("MeterNo"))), text(at(i, QStringLiteral("REState"))));
    query();
}

void TRE_RecordFrm::calculate() {
    TRE_MasterCalcDlgFrm dialog(m_dm, m_msg, this);
    m_msg.execDialog(dialog);
}

// Narrows the rows already loaded; the next query() lifts the filter again.
void TRE_RecordFrm::legend(readmng::Legend which) { readmng::filterByLegend(m_dm, *cdsDetail, which); }

// A selected cell keeps the base class's look. Otherwise the colour for the row's condition wins
// over the tint of the reading column, so a marked row is coloured across its whole width. The row
// number is checked against the dataset before any value is read.
void TRE_RecordFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    TReaderRowsFrm::dxDBGrid1CustomDrawCell(style);
    if (style.selected || !cdsDetail->isActive() || style.datasetRow < 0 ||
        style.datasetRow >= cdsDetail->recordCount())
        return;
    // An abnormal state is its code, as the legend filters it, whatever
    // the states list calls the normal one.
    const QColor c = readmng::rowColourAt(m_dm, *cdsDetail, style.datasetRow, "CountTon");
    if (c.isValid())
        style.background = c;
    else if (style.column == dxDBGrid1->columnByField(QStringLiteral("ThisTon")))
        style.background = palette().color(QPalette::ToolTipBase); // where the reading is typed
}

} // namespace aq
