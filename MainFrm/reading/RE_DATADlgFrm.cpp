/*
 * Edits meter reading rows one at a time and stores the current one on request, then steps to the
 * next. Rows are read from the dataset into m_rows and the edits live there: takeTexts copies the
 * fields into the current entry, the functions in the reading namespace recompute quantities and
 * fees, and showFigures writes the results back. Leaving a field starts that cycle through
 * eventFilter and fieldLeft, while m_inLeave keeps the dialog's own writes and focus moves from
 * starting it again. FormShow loads lists and rows first; initialise later swaps the rows for the
 * one prepared for a meter.
 */
#include "MainFrm/reading/RE_DATADlgFrm.h"
#include "MainFrm/reading/ReadingMngLogic.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace aq {

namespace {

// Keeps the opener in a function-local static, so it is shared by all dialogs, is built on first
// use and can be set before a dialog exists. showHistory tests whether one has been set.
TRE_DATADlgFrm::HistoryOpener& historyOpener() {
    static TRE_DATADlgFrm::HistoryOpener opener;
    return opener;
}

const QString kCaption = QStringLiteral("系统提示");
// Background of a watched field while it has the focus; eventFilter sets it on entering and drops
// it on leaving.
const QColor kEnteredColour(128, 255, 128);

// Uses a Decimal held in the variant directly and sends any other type through its trimmed text. A
// null, blank or unreadable value counts as zero and raises no error.
Decimal decimalOf(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    return Decimal::parse(v.toString().trimmed()).value_or(Decimal());
}

// A typed number: plain decimal notation; anything else counts as 0.
Decimal typed(const QLineEdit* e) {
    return Decimal::parse(e->text().trimmed()).value_or(Decimal());
}
// A blank box also gives 0 here, so a caller that must tell blank from zero has to look at the
// text first, as fieldLeft does for the readings.
qint64 typedWhole(const QLineEdit* e) {
    return typed(e).toInt64();
}

// Drops a midnight time: 5 March 2024 at 00:00:00 gives "2024-03-05", at 14:30:00 it gives
// "2024-03-05 14:30:00". An invalid date gives an empty text. The log text and the values sent on
// saving both use this form.
QString dateText(const QDateTime& d) {
    if (!d.isValid())
        return QString();
    return d.time() == QTime(0, 0) ? d.date().toString(Qt::ISODate)
                                   : d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Part field names: first, 4, 5.
QString part(const char* fee, const char* what, int i) {
    // part("WR", "Ton", i) gives "WRTon", "WRTon4" and "WRTon5" for i of 0, 1 and 2. The index is
    // not checked, so callers must stay within that range.
    static const char* const suffix[3] = {"", "4", "5"};
    return QString::fromLatin1(fee) + QString::fromLatin1(what) + QString::fromLatin1(suffix[i]);
}

QLineEdit* lineEdit(QWidget* parent, const QString& name, bool readOnly = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

void TRE_DATADlgFrm::setHistoryOpener(HistoryOpener opener) {
    historyOpener() = std::move(opener);
}

// Builds the widgets and connects them while m_rows is still empty, so each handler connected here
// has to cope with having no rows. Most object names follow the dataset's field names.
TRE_DATADlgFrm::TRE_DATADlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("RE_DATADlgFrm"));
    setWindowTitle(QStringLiteral("抄表数据"));
    setStatement(QStringLiteral("RE_DATA.entry"));

    auto* box = new QVBoxLayout(content);
    // The 初始化 box.
    auto* init = new QGroupBox(QStringLiteral("初始化："), content);
    auto* ih = new QHBoxLayout(init);
    edIniMeter = lineEdit(init, QStringLiteral("edIniMeter"));
    deIniDate = new QDateEdit(init);
    deIniDate->setCalendarPopup(true);
    deIniDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edIniPeriod = lineEdit(init, QStringLiteral("edIniPeriod"), true);
    btnInit = new QPushButton(QStringLiteral("初始化"), init);
    // The same function code that FormShow tests to enable the button and that initialise checks
    // again when it is pressed.
    btnInit->setProperty("Tag", 3026);
    btnHistory = new QPushButton(QStringLiteral("历史水量"), init);
    ih->addWidget(new QLabel(QStringLiteral("水表编号"), init));
    ih->addWidget(edIniMeter);
    ih->addWidget(new QLabel(QStringLiteral("抄表日期"), init));
    ih->addWidget(deIniDate);
    ih->addWidget(new QLabel(QStringLiteral("所属年月"), init));
    ih->addWidget(edIniPeriod);
    ih->addWidget(btnInit);
    ih->addWidget(btnHistory);
    box->addWidget(init);
    connect(btnInit, &QPushButton::clicked, this, [this] { initialise(); });
    connect(btnHistory, &QPushButton::clicked, this, [this] { showHistory(); });

    // The reading block.
    auto* g = new QGridLayout;
    box->addLayout(g);
    int r = 0;
    // One logical column takes two grid columns, the label and then the widget: col 2 puts them in
    // grid columns 4 and 5. This is why the remark box below starts at column 1 and spans five.
    // The call that passes r++ closes the row.
    auto add = [&](int row, int col, const QString& label, QWidget* w) {
        g->addWidget(new QLabel(label, content), row, col * 2);
        g->addWidget(w, row, col * 2 + 1);
    };
    edCustID = lineEdit(content, QStringLiteral("CustID"), true);
    edFullName = lineEdit(content, QStringLiteral("FullName"), true);
    edPhone = lineEdit(content, QStringLiteral("Phone"), true);
    edAddress = lineEdit(content, QStringLiteral("Address"), true);
    edMeterNo = lineEdit(content, QStringLiteral("MeterNo"), true);
    edMeterNo->setEnabled(false);
    add(r, 0, QStringLiteral("用户编号"), edCustID);
    add(r, 1, QStringLiteral("用户名称"), edFullName);
    add(r++, 2, QStringLiteral("用户电话"), edPhone);
    add(r, 0, QStringLiteral("用户地址"), edAddress);
    add(r, 1, QStringLiteral("水表编号"), edMeterNo);
    cbRecorder = new QComboBox(content);
    cbRecorder->setObjectName(QStringLiteral("Recorder"));
    // Stays disabled until actPostExecute finds the recorder empty and opens the box for a choice.
    cbRecorder->setEnabled(false);
    add(r++, 2, QStringLiteral("抄表人员"), cbRecorder);
    deLastDate = new QDateTimeEdit(content);
    deThisDate = new QDateTimeEdit(content);
    for (QDateTimeEdit* d : {deLastDate, deThisDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    deLastDate->setObjectName(QStringLiteral("LastDate"));
    deThisDate->setObjectName(QStringLiteral("ThisDate"));
    cbState = new QComboBox(content);
    cbState->setObjectName(QStringLiteral("REState"));
    add(r, 0, QStringLiteral("上次日期"), deLastDate);
    add(r, 1, QStringLiteral("本次日期"), deThisDate);
    add(r++, 2, QStringLiteral("抄表状态"), cbState);
    edLastTon = lineEdit(content, QStringLiteral("LastTon"));
    edThisTon = lineEdit(content, QStringLiteral("ThisTon"));
    edMinusLastTon = lineEdit(content, QStringLiteral("MinusLastTon"));
    edMinusThisTon = lineEdit(content, QStringLiteral("MinusThisTon"));
    add(r, 0, QStringLiteral("上期示值"), edLastTon);
    add(r, 1, QStringLiteral("本期示值"), edThisTon);
    edAddTon = lineEdit(content, QStringLiteral("AddTon"));
    add(r++, 2, QStringLiteral("追补水量"), edAddTon);
    add(r, 0, QStringLiteral("逆向上期"), edMinusLastTon);
    add(r, 1, QStringLiteral("逆向本期"), edMinusThisTon);
    cbSources = new QComboBox(content);
    cbSources->setObjectName(QStringLiteral("Sources"));
    add(r++, 2, QStringLiteral("供水来源"), cbSources);
    edDerateTon = lineEdit(content, QStringLiteral("DerateTon"));
    edForfeitTon = lineEdit(content, QStringLiteral("ForfeitTon"));
    edAvgTon = lineEdit(content, QStringLiteral("AvgTon"), true);
    add(r, 0, QStringLiteral("分流减免"), edDerateTon);
    add(r, 1, QStringLiteral("罚款水量"), edForfeitTon);
    add(r++, 2, QStringLiteral("参考水量"), edAvgTon);
    edRecordTon = lineEdit(content, QStringLiteral("RecordTon"), true);
    edCountTon = lineEdit(content, QStringLiteral("CountTon"), true);
    add(r, 0, QStringLiteral("实抄水量"), edRecordTon);
    add(r++, 1, QStringLiteral("应收水量"), edCountTon);
    edDesc = lineEdit(content, QStringLiteral("RE_Desc"));
    g->addWidget(new QLabel(QStringLiteral("备　　注"), content), r, 0);
    g->addWidget(edDesc, r++, 1, 1, 5);

    // The fee block.
    auto* fees = new QGroupBox(content);
    auto* fg = new QGridLayout(fees);
    const QStringList heads{QString(),
                            QStringLiteral("水费"),
                            QStringLiteral("比率(%)"),
                            QStringLiteral("单价"),
                            QStringLiteral("数量"),
                            QStringLiteral("金额"),
                            QStringLiteral("污水处理费"),
                            QStringLiteral("比率(%)"),
                            QStringLiteral("单价"),
                            QStringLiteral("数量"),
                            QStringLiteral("金额")};
    for (int c = 0; c < heads.size(); ++c)
        fg->addWidget(new QLabel(heads[c], fees), 0, c);
    const QStringList rows{QStringLiteral("基本类型"), QStringLiteral("分成二"), QStringLiteral("分成三")};
    for (int i = 0; i < 3; ++i) {
        fg->addWidget(new QLabel(rows[i], fees), i + 1, 0);
        wrKind[i] = lineEdit(fees, part("WR", "Code", i), true);
        wrRatio[i] = lineEdit(fees, part("WR", "Ratio", i));
        wrPrice[i] = lineEdit(fees, part("WR", "Price", i), true);
        wrTon[i] = lineEdit(fees, part("WR", "Ton", i));
        // These names run WRTotail1, WRTotail5 and WRTotail6 for i of 0, 1 and 2, so part() cannot
        // build them. The name without a number belongs to the sum box further down.
        wrAmount[i] = lineEdit(fees, QStringLiteral("WRTotail%1").arg(i == 0 ? 1 : i + 4), true);
        prKind[i] = lineEdit(fees, part("PR", "Code", i), true);
        prRatio[i] = lineEdit(fees, part("PR", "Ratio", i));
        prPrice[i] = lineEdit(fees, part("PR", "Price", i), true);
        prTon[i] = lineEdit(fees, part("PR", "Ton", i));
        prAmount[i] = lineEdit(fees, QStringLiteral("PRTotail%1").arg(i == 0 ? 1 : i + 4), true);
        int c = 1;
        for (QLineEdit* e : {wrKind[i], wrRatio[i], wrPrice[i], wrTon[i], wrAmount[i], prKind[i], prRatio[i],
                             prPrice[i], prTon[i], prAmount[i]})
            fg->addWidget(e, i + 1, c++);
    }
    edWRTotail = lineEdit(fees, QStringLiteral("WRTotail"), true);
    edPRTotail = lineEdit(fees, QStringLiteral("PRTotail"), true);
    fg->addWidget(new QLabel(QStringLiteral("水费合计"), fees), 4, 4);
    fg->addWidget(edWRTotail, 4, 5);
    fg->addWidget(new QLabel(QStringLiteral("污水合计"), fees), 4, 9);
    fg->addWidget(edPRTotail, 4, 10);
    box->addWidget(fees);

    lblNovelMsg = new QLabel(content);
    lblNovelMsg->setObjectName(QStringLiteral("NovelMsg"));
    box->addWidget(lblNovelMsg);
    auto* status = new QHBoxLayout;
    lblRecorded = new QLabel(content);
    lblPosition = new QLabel(content);
    btnSave = new QPushButton(QStringLiteral("保存"), content);
    status->addWidget(lblRecorded);
    status->addWidget(lblPosition, 1);
    status->addWidget(btnSave);
    box->addLayout(status);
    connect(btnSave, &QPushButton::clicked, this, [this] { actPostExecute(); });
    // The four moves pass their target unchecked, because moveToRow ignores a row outside the
    // list. Stepping back from the first row or on from the last therefore does nothing.
    connect(actFirst, &QAction::triggered, this, [this] { moveToRow(0); });
    connect(actPrior, &QAction::triggered, this, [this] { moveToRow(m_current - 1); });
    connect(actNext, &QAction::triggered, this, [this] { moveToRow(m_current + 1); });
    connect(actLast, &QAction::triggered, this, [this] { moveToRow(rowCount() - 1); });
    // These signals also fire when showRow fills the boxes; the handlers tell that apart from a
    // user's change by m_inLeave.
    connect(deThisDate, &QDateTimeEdit::dateTimeChanged, this, [this] { thisDateChanged(); });
    connect(deLastDate, &QDateTimeEdit::dateTimeChanged, this, [this] { lastDateChanged(); });

    // Leaving these fields recomputes; entering them paints them.
    QList<QWidget*> watched{edLastTon,    edThisTon,  edMinusLastTon, edMinusThisTon, edAddTon, edDerateTon,
                            edForfeitTon, edWRTotail, edPRTotail,     cbState,        cbSources};
    for (int i = 0; i < 3; ++i)
        watched << wrRatio[i] << wrTon[i] << prRatio[i] << prTon[i];
    for (QWidget* w : watched)
        w->installEventFilter(this);
    // Double-click (or F4) on the 初始化 meter box picks a meter.
    edIniMeter->setProperty(pickerProperty(), true);
    // The meter box has its own branch in eventFilter, so it is neither coloured on entering nor
    // recalculated on leaving.
    edIniMeter->installEventFilter(this);
    // Must be done before the dialog is shown: FormShow enables the fee boxes by changCycle and
    // pToll, and the figures are formatted with the scales read here.
    readParams();
}

// The box changes just when the picker was accepted and has a row to offer; a cancelled picker or
// an empty list leaves the typed number alone.
void TRE_DATADlgFrm::pickIniMeter() {
    TMeterQueryDlg1Frm picker(m_dm, m_msg, this);
    if (m_msg.execDialog(picker) != QDialog::Accepted || !picker.cdsDetail->isActive() || picker.cdsDetail->isEmpty())
        return;
    edIniMeter->setText(picker.cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed());
}

// Fills the source box for one company and returns at once if that company is already loaded,
// which keeps the repeated calls from eventFilter cheap.
void TRE_DATADlgFrm::loadSources(const QString& company) {
    if (company == m_sourcesCompany)
        return;
    // The choice is remembered by code, because clear() loses it. If the new company's list lacks
    // the code it is added as an entry of its own, so a reload does not quietly change the row's
    // source when takeTexts next reads the box.
    const QString keep = cbSources->currentData().toString();
    ClientDataSet list;
    cbSources->clear();
    // The blank entry stands for no source. It is also what remains when the cache file cannot be
    // loaded.
    cbSources->addItem(QString(), QString());
    if (custfiles::loadCacheFile(m_dm, list, custfiles::cacheName("RE_Sources_", company)))
        for (list.first(); !list.eof(); list.next())
            cbSources->addItem(list.fieldByName(QStringLiteral("SourceName")).asString(),
                               list.fieldByName(QStringLiteral("SourceCode")).asString().trimmed());
    m_sourcesCompany = company;
    int at = cbSources->findData(keep);
    if (at < 0 && !keep.isEmpty()) {
        cbSources->addItem(keep, keep);
        at = cbSources->count() - 1;
    }
    cbSources->setCurrentIndex(std::max(at, 0));
}

void TRE_DATADlgFrm::readParams() {
    m_params.reAudit = custfiles::param(m_dm, "RE_Audit");
    m_params.except = custfiles::param(m_dm, "RE_Except") != 0;
    m_params.except1 = custfiles::param(m_dm, "RE_Except1") != 0;
    m_params.except3 = custfiles::param(m_dm, "RE_Except3") != 0;
    // A percentage that is missing or cannot be parsed counts as zero.
    m_params.percent = Decimal::parse(custfiles::paramText(m_dm, "RE_Percent")).value_or(Decimal());
    m_params.changCycle = custfiles::param(m_dm, "ChangCycle");
    m_params.pToll = custfiles::param(m_dm, "pToll") != 0;
    // The scales are numbers of decimals and are held between 0 and 4, so a stored 7 acts as 4 and
    // a stored -1 as 0. They are used both for rounding and for display.
    m_params.wQtyScale = std::clamp(custfiles::param(m_dm, "wQtyScale"), 0, 4);
    m_params.pQtyScale = std::clamp(custfiles::param(m_dm, "pQtyScale"), 0, 4);
    m_params.wTotalScale = std::clamp(custfiles::param(m_dm, "wTotalScale"), 0, 4);
    m_params.pTotalScale = std::clamp(custfiles::param(m_dm, "pTotalScale"), 0, 4);
    m_wPriceScale = std::clamp(custfiles::param(m_dm, "wPriceScale"), 0, 4);
    m_pPriceScale = std::clamp(custfiles::param(m_dm, "pPriceScale"), 0, 4);
}

// Turns a kind's code into its name and price. A blank code, or one the loaded kinds do not hold,
// is returned unchanged so the user still sees what the row contains. The result is for display:
// takeTexts does not read the kind boxes back, and the code stays in the row.
QString TRE_DATADlgFrm::kindText(const QString& code, bool water) const {
    const auto& kinds = water ? m_wrKinds : m_prKinds;
    const auto it = kinds.constFind(code.trimmed());
    if (code.trimmed().isEmpty() || it == kinds.constEnd())
        return code;
    return it->first + u' ' + it->second.toString(water ? m_wPriceScale : m_pPriceScale);
}

// Refills the boxes and the kind tables from the cache files, reusing one dataset for the
// recorders, the states and the kinds. Recorders start with a blank entry that stands for no
// choice; states have none, as a row without a state counts as normal.
void TRE_DATADlgFrm::loadLists() {
    const CommonVar& v = m_dm.vars();
    ClientDataSet list;
    cbRecorder->clear();
    cbRecorder->addItem(QString(), QString());
    if (custfiles::loadCacheFile(m_dm, list, custfiles::cacheName("V_Recorder_", v.CurCompCode)))
        for (list.first(); !list.eof(); list.next())
            cbRecorder->addItem(list.fieldByName(QStringLiteral("suUserName")).asString(),
                                list.fieldByName(QStringLiteral("suUserCode")).asString().trimmed());
    cbState->clear();
    if (custfiles::loadCacheFile(m_dm, list, QStringLiteral("RE_States.Dat")))
        for (list.first(); !list.eof(); list.next())
            cbState->addItem(list.fieldByName(QStringLiteral("StateName")).asString(),
                             list.fieldByName(QStringLiteral("StateCode")).asString().trimmed());
    // The states the rules set are always offered.
    const QList<std::pair<QString, QString>> fixed{
        {reading::kStateNormal, QStringLiteral("正常")},
        {reading::kStateFault, QStringLiteral("水表故障")},
        {reading::kStateRollover, QStringLiteral("水表读数自动重置")}};
    // A name from the cache file wins over the built-in one. The codes must be present because
    // calcQuantities may put them into the row: if the box could not show such a state, the next
    // takeTexts would overwrite it with the old choice.
    for (const auto& [code, name] : fixed)
        if (cbState->findData(code) < 0)
            cbState->addItem(name, code);
    // Forgetting the company makes the next call read the source file again where it would
    // otherwise return early.
    m_sourcesCompany.clear();
    loadSources(v.CurCompCode);
    // The kind boxes show each kind's name and price.
    const auto kinds = [&](const char* prefix, const char* code, const char* name, const char* price,
                           QHash<QString, std::pair<QString, Decimal>>& into) {
        // Cleared before the file is tried, so a failed load leaves an empty table and kindText
        // falls back to the bare codes.
        into.clear();
        if (custfiles::loadCacheFile(m_dm, list, custfiles::cacheName(prefix, v.CurCompCode)))
            for (list.first(); !list.eof(); list.next())
                into.insert(list.fieldByName(QString::fromLatin1(code)).asString().trimmed(),
                            {list.fieldByName(QString::fromLatin1(name)).asString().trimmed(),
                             readmng::decimalOf(list.fieldByName(QString::fromLatin1(price)).value())});
    };
    kinds("CH_WRKinds_", "WRCode", "WRName", "WRPrice", m_wrKinds);
    kinds("CH_PRKinds_", "PRCode", "PRName", "PRPrice1", m_prKinds);
}

void TRE_DATADlgFrm::FormShow() {
    // The openers hand over " RecNo in (<list>) order by RecNo" for several
    // rows: the base opens the first by its key, the list is opened here.
    static const QRegularExpression list(
        QStringLiteral("^\\s*RecNo\\s+in\\s*\\(([0-9,\\s]+)\\)(\\s+order\\s+by\\s+RecNo)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QVariantList keys;
    if (const QRegularExpressionMatch m = list.match(KeyWhere); m.hasMatch()) {
        for (const QString& k : m.captured(1).split(u',', Qt::SkipEmptyParts))
            keys << k.trimmed().toLongLong();
        // The base class is given a condition on one key. " RecNo in (12, 15) order by RecNo"
        // becomes "RecNo = 12" for the base call, and afterwards the dataset is reopened on both
        // keys. A KeyWhere of another form does not match and goes to the base untouched.
        if (!keys.isEmpty())
            KeyWhere = QStringLiteral("RecNo = %1").arg(keys.first().toLongLong());
    }
    TEditComDlg::FormShow();
    if (keys.size() > 1 && FDataSet->isActive()) {
        FDataSet->close();
        FDataSet->setWhere(Condition::in(QStringLiteral("RecNo"), keys));
        FDataSet->open();
    }
    const CommonVar& v = m_dm.vars();
    loadLists();
    const bool reverse = v.DBVerType >= 3;
    // Disabling stops typing but nothing else: showRow still fills these two boxes and takeTexts
    // still reads them, so stored reverse readings survive a save.
    edMinusLastTon->setEnabled(reverse);
    edMinusThisTon->setEnabled(reverse);
    // Starts at 1 because the first water part is in use whatever changCycle holds. On the sewage
    // side all three parts depend on pToll.
    for (int i = 1; i < 3; ++i)
        for (QLineEdit* e : {wrKind[i], wrRatio[i], wrPrice[i], wrTon[i], wrAmount[i]})
            e->setEnabled(m_params.changCycle == 2);
    for (int i = 0; i < 3; ++i)
        for (QLineEdit* e : {prKind[i], prRatio[i], prPrice[i], prTon[i], prAmount[i]})
            e->setEnabled(m_params.pToll);
    // Has to follow loadLists, since readRows ends in showRow, which looks the row's codes up in
    // the boxes.
    readRows();
    applyEditability();
    btnInit->setEnabled(m_dm.HaveFuncCode(3026));
    edIniMeter->setText(m_rows.isEmpty() ? QString() : m_rows.first().meterNo.trimmed());
    deIniDate->setDate(v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate());
    edIniPeriod->setText(QString::number(v.CurrPeriod));
    edThisTon->setFocus();
}

// Rebuilds m_rows from the whole dataset and shows the first row. Later edits go into Entry.row,
// while the loaded values stay as read, for changeText to compare with and for putting back a
// refused date. A closed dataset leaves the list empty.
void TRE_DATADlgFrm::readRows() {
    m_rows.clear();
    m_current = 0;
    if (!FDataSet->isActive())
        return;
    // An edit the dataset may be in is dropped before the walk; rows are saved through DatasRecord
    // and not through this dataset.
    if (FDataSet->state() != ClientDataSet::State::Browse)
        FDataSet->cancel();
    auto text = [this](const char* f) { return FDataSet->fieldByName(QString::fromLatin1(f)).asString(); };
    auto num = [this](const QString& f) { return decimalOf(FDataSet->fieldByName(f).value()); };
    auto whole = [this](const char* f) {
        return FDataSet->fieldByName(QString::fromLatin1(f)).value().toLongLong();
    };
    for (FDataSet->first(); !FDataSet->eof(); FDataSet->next()) {
        Entry e;
        e.recNo = whole("RecNo");
        e.version = int(whole("RowVersion"));
        e.yearMonth = int(whole("YearMonth"));
        e.recorded = int(whole("Recorded"));
        // recorded is set as soon as a save is tried, storedRecorded once DatasRecord has
        // succeeded. Keeping them apart lets actPostExecute store an unread row even when none of
        // its values changed.
        e.storedRecorded = e.recorded;
        e.meterNo = text("MeterNo");
        e.custId = text("CustID");
        e.fullName = text("FullName");
        e.phone = text("Phone");
        e.address = text("Address");
        e.compCode = text("CompCode").trimmed();
        e.recorder = text("Recorder").trimmed();
        e.sources = text("Sources").trimmed();
        e.lastDate = FDataSet->fieldByName(QStringLiteral("LastDate")).value().toDateTime();
        e.thisDate = FDataSet->fieldByName(QStringLiteral("ThisDate")).value().toDateTime();
        reading::Row& r = e.row;
        // A blank state is turned into the normal one before the row is copied to e.loaded, so the
        // default does not later appear in the log as a change.
        r.state = text("REState").trimmed().isEmpty() ? reading::kStateNormal : text("REState").trimmed();
        r.lastTon = whole("LastTon");
        r.thisTon = whole("ThisTon");
        r.minusLastTon = whole("MinusLastTon");
        r.minusThisTon = whole("MinusThisTon");
        // A null multiplier becomes 1, the factor that changes nothing, where num() alone would
        // give 0.
        r.multiple = FDataSet->fieldByName(QStringLiteral("Multiple")).value().isNull()
                         ? Decimal(1)
                         : num(QStringLiteral("Multiple"));
        r.maxTon = whole("MaxTon");
        r.recordTon = whole("RecordTon");
        r.addTon = whole("AddTon");
        r.forfeitTon = whole("ForfeitTon");
        r.derateTon = num(QStringLiteral("DerateTon"));
        r.countTon = num(QStringLiteral("CountTon"));
        r.avgTon = num(QStringLiteral("AvgTon"));
        r.desc = text("RE_Desc");
        r.novel = int(whole("Novel"));
        r.novelMsg = text("NovelMsg");
        for (int i = 0; i < 3; ++i) {
            r.wrCode[i] = FDataSet->fieldByName(part("WR", "Code", i)).asString().trimmed();
            r.prCode[i] = FDataSet->fieldByName(part("PR", "Code", i)).asString().trimmed();
            r.wrRatio[i] = num(part("WR", "Ratio", i));
            r.prRatio[i] = num(part("PR", "Ratio", i));
            r.wrPrice[i] = num(part("WR", "Price", i));
            r.prPrice[i] = num(part("PR", "Price", i));
            r.wrTon[i] = num(part("WR", "Ton", i));
            r.prTon[i] = num(part("PR", "Ton", i));
        }
        r.wrTotail = num(QStringLiteral("WRTotail"));
        r.prTotail = num(QStringLiteral("PRTotail"));
        // Copied once the whole row is filled in. A field assigned after this point would look
        // like an edit to changeText.
        e.loaded = r;
        e.loadedSources = e.sources;
        e.loadedLastDate = e.lastDate;
        e.loadedThisDate = e.thisDate;
        m_rows << e;
    }
    showRow();
}

// Depends on mode() and on the user's rights, so initialise runs it again after switching the
// mode. It is separate from the enabling done in FormShow: a box takes typing when it is enabled
// and also not read-only.
void TRE_DATADlgFrm::applyEditability() {
    const bool view = mode() == EditModeKind::View;
    for (QLineEdit* e : {edThisTon, edMinusThisTon, edAddTon, edDesc, edDerateTon, edForfeitTon})
        e->setReadOnly(view);
    // Fields a right opens.
    edLastTon->setReadOnly(view || !HavePower(m_dm, 3023007));
    deLastDate->setReadOnly(view || !HavePower(m_dm, 3023008));
    deThisDate->setReadOnly(view);
    edMinusLastTon->setReadOnly(view || !HavePower(m_dm, 3023010));
    for (int i = 0; i < 3; ++i) {
        wrTon[i]->setReadOnly(view || !HavePower(m_dm, 3023014));
        prTon[i]->setReadOnly(view || !HavePower(m_dm, 3023014));
        wrRatio[i]->setReadOnly(view || !HavePower(m_dm, 3023015));
        prRatio[i]->setReadOnly(view || !HavePower(m_dm, 3023015));
    }
    cbState->setEnabled(!view);
    cbSources->setEnabled(!view);
}

// Returns a reference into m_rows, or to a shared blank row when there are none. Do not keep it
// across readRows, which clears the list.
const reading::Row& TRE_DATADlgFrm::currentRule() const {
    static const reading::Row none;
    return m_rows.isEmpty() ? none : m_rows[m_current].row;
}

// True for Modify with at least one row. The period check and the saving in actPostExecute depend
// on it, whereas takeTexts and calcQuantities are held back in View mode alone.
bool TRE_DATADlgFrm::editing() const {
    return mode() == EditModeKind::Modify && !m_rows.isEmpty();
}

void TRE_DATADlgFrm::moveToRow(int row) {
    if (m_rows.isEmpty() || row < 0 || row >= rowCount())
        return;
    // Must run while m_current still names the old row, or its texts would land in the new one.
    // This does not save: edits to the row being left stay in m_rows until actPostExecute is run
    // on it.
    takeTexts();
    m_current = row;
    showRow();
}

void TRE_DATADlgFrm::showRow() {
    // Held during the whole fill, because setDateTime fires the date handlers, which could
    // otherwise warn or store a date while half the boxes still belong to the previous row. It is
    // cleared at the end and not restored, so do not call showRow from code that needs the flag to
    // stay set.
    m_inLeave = true;
    if (m_rows.isEmpty()) {
        updateStatus();
        m_inLeave = false;
        return;
    }
    const Entry& e = m_rows[m_current];
    const reading::Row& r = e.row;
    edCustID->setText(e.custId);
    edFullName->setText(e.fullName);
    edPhone->setText(e.phone);
    edAddress->setText(e.address);
    edMeterNo->setText(e.meterNo);
    int rec = cbRecorder->findData(e.recorder);
    // A code the list lacks is added under its own name, here and for the state and the source
    // below. takeTexts reads these boxes back, so without the extra entry the row would lose its
    // code as soon as it was shown and left.
    if (rec < 0 && !e.recorder.isEmpty()) {
        cbRecorder->addItem(e.recorder, e.recorder);
        rec = cbRecorder->count() - 1;
    }
    cbRecorder->setCurrentIndex(std::max(rec, 0));
    // An invalid date is shown as 2000-01-01 on screen alone. The handlers are blocked and
    // takeTexts does not read dates, so the entry keeps its invalid date until the user picks
    // another.
    deLastDate->setDateTime(e.lastDate.isValid() ? e.lastDate : QDateTime(QDate(2000, 1, 1), QTime()));
    deThisDate->setDateTime(e.thisDate.isValid() ? e.thisDate : QDateTime(QDate(2000, 1, 1), QTime()));
    int st = cbState->findData(r.state);
    if (st < 0) {
        cbState->addItem(r.state, r.state);
        st = cbState->count() - 1;
    }
    cbState->setCurrentIndex(st);
    int src = cbSources->findData(e.sources);
    if (src < 0 && !e.sources.isEmpty()) {
        cbSources->addItem(e.sources, e.sources);
        src = cbSources->count() - 1;
    }
    cbSources->setCurrentIndex(std::max(src, 0));
    edLastTon->setText(QString::number(r.lastTon));
    edThisTon->setText(QString::number(r.thisTon));
    edMinusLastTon->setText(QString::number(r.minusLastTon));
    edMinusThisTon->setText(QString::number(r.minusThisTon));
    edAddTon->setText(QString::number(r.addTon));
    edDerateTon->setText(r.derateTon.toString());
    edForfeitTon->setText(QString::number(r.forfeitTon));
    edDesc->setText(r.desc);
    edAvgTon->setText(r.avgTon.toString(2));
    edIniMeter->setText(e.meterNo.trimmed());
    showFigures();
    updateStatus();
    m_inLeave = false;
}

// Writes the computed side of the current row. The amounts of the parts are worked out anew by
// partAmounts each time, while the two totals are read from the row; splitEdited therefore calls
// feeTotals before it comes here.
void TRE_DATADlgFrm::showFigures() {
    if (m_rows.isEmpty())
        return;
    const reading::Row& r = m_rows[m_current].row;
    edRecordTon->setText(QString::number(r.recordTon));
    edCountTon->setText(r.countTon.toString(3));
    const reading::PartAmounts a = reading::partAmounts(r, m_params);
    for (int i = 0; i < 3; ++i) {
        wrKind[i]->setText(kindText(r.wrCode[i], true));
        prKind[i]->setText(kindText(r.prCode[i], false));
        wrRatio[i]->setText(r.wrRatio[i].toString());
        prRatio[i]->setText(r.prRatio[i].toString());
        // A part without a kind shows no price at all, so an unused part is not mistaken for one
        // priced at zero.
        wrPrice[i]->setText(r.wrCode[i].isEmpty() ? QString() : r.wrPrice[i].toString(m_wPriceScale));
        prPrice[i]->setText(r.prCode[i].isEmpty() ? QString() : r.prPrice[i].toString(m_pPriceScale));
        // takeTexts reads the quantity and share boxes back, so the row later takes on the value
        // in the form shown here, at the scale given.
        wrTon[i]->setText(r.wrTon[i].toString(m_params.wQtyScale));
        prTon[i]->setText(r.prTon[i].toString(m_params.pQtyScale));
        wrAmount[i]->setText(a.water[i].toString(m_params.wTotalScale));
        prAmount[i]->setText(a.sewage[i].toString(m_params.pTotalScale));
    }
    edWRTotail->setText(r.wrTotail.toString(m_params.wTotalScale));
    edPRTotail->setText(r.prTotail.toString(m_params.pTotalScale));
    lblNovelMsg->setText(r.novelMsg);
}

void TRE_DATADlgFrm::updateStatus() {
    const bool recorded = !m_rows.isEmpty() && m_rows[m_current].recorded == 1;
    lblRecorded->setText(recorded ? QStringLiteral("状态：已抄") : QStringLiteral("状态：未抄"));
    // Positions are shown from one: the first of five rows reads 1 and 5, an empty list 0 and 0.
    lblPosition->setText(QStringLiteral("现在抄到第：%1 笔/共: %2 笔")
                             .arg(m_rows.isEmpty() ? 0 : m_current + 1)
                             .arg(rowCount()));
}

// The texts of the editable fields into the current row.
void TRE_DATADlgFrm::takeTexts() {
    // In View mode the row stays as loaded. Dates are missing here because their change handlers
    // store them at once, and the computed quantities and totals are missing because they flow
    // from the row to the screen and not back.
    if (m_rows.isEmpty() || mode() == EditModeKind::View)
        return;
    Entry& e = cur();
    reading::Row& r = e.row;
    r.lastTon = typedWhole(edLastTon);
    r.thisTon = typedWhole(edThisTon);
    r.minusLastTon = typedWhole(edMinusLastTon);
    r.minusThisTon = typedWhole(edMinusThisTon);
    r.addTon = typedWhole(edAddTon);
    r.derateTon = typed(edDerateTon);
    r.forfeitTon = typedWhole(edForfeitTon);
    r.desc = edDesc->text();
    r.state = cbState->currentData().toString().isEmpty() ? reading::kStateNormal
                                                          : cbState->currentData().toString();
    e.sources = cbSources->currentData().toString();
    e.recorder = cbRecorder->currentData().toString();
    for (int i = 0; i < 3; ++i) {
        r.wrRatio[i] = typed(wrRatio[i]);
        r.prRatio[i] = typed(prRatio[i]);
        r.wrTon[i] = typed(wrTon[i]);
        r.prTon[i] = typed(prTon[i]);
    }
}

// Returns false in each case, so a bool function can refuse with a single return statement. focus
// may be null when no field is to blame.
bool TRE_DATADlgFrm::refuse(const QString& text, QWidget* focus) {
    m_msg.showMessage(kCaption, text, MsgIcon::Warning);
    if (focus)
        focus->setFocus();
    return false;
}

bool TRE_DATADlgFrm::ask(const QString& text, QWidget* focusOnNo) {
    if (m_msg.ask(kCaption, text, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes)
        return true;
    if (focusOnNo)
        focusOnNo->setFocus();
    return false;
}

// Handles focus and double-clicks for the watched widgets. Each event still goes on to the base
// class, except a double-click in the meter box, which is used up by opening the picker.
bool TRE_DATADlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edIniMeter) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            pickIniMeter();
            return true;
        }
        return TEditComDlg::eventFilter(watched, event);
    }
    auto* w = qobject_cast<QWidget*>(watched);
    // The sources of one company: the session's, or the row's for an
    // operator of the head company.
    if (w == cbState && event->type() == QEvent::FocusIn && mode() != EditModeKind::View && !m_rows.isEmpty())
        loadSources(m_dm.vars().CompParentNo == 0 && !cur().compCode.isEmpty() ? cur().compCode
                                                                               : m_dm.vars().CurCompCode);
    if (w && event->type() == QEvent::FocusIn) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, kEnteredColour);
        w->setPalette(p);
    } else if (w && event->type() == QEvent::FocusOut) {
        w->setPalette(QPalette());
        // While m_inLeave is set, a focus change comes from the dialog itself, for instance
        // refuse() moving back to a bad field, and must not start a second check inside the first.
        if (!m_inLeave)
            fieldLeft(w);
    }
    return TEditComDlg::eventFilter(watched, event);
}

// Takes the typed values and recalculates the row. A reading below the previous one brings up to
// two questions: Yes to the first gives Rollover, No and then Yes gives Fault, and No to both
// leaves Keep.
void TRE_DATADlgFrm::calcQuantities() {
    if (mode() == EditModeKind::View || m_rows.isEmpty())
        return;
    takeTexts();
    reading::Row& r = cur().row;
    reading::Below answer = reading::Below::Keep;
    if (reading::belowPrevious(r)) {
        if (m_msg.ask(kCaption, reading::kQuestionRollover, MsgButtons::YesNo, MsgIcon::Question) ==
            MsgAnswer::Yes)
            answer = reading::Below::Rollover;
        else if (m_msg.ask(kCaption,
                           QStringLiteral("请注意:\"本期行度\"小于\"上期行度\","
                                          "如果水表故障，请录入追补水量，并选择故障类型！"),
                           MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes)
            answer = reading::Below::Fault;
    }
    reading::calcQuantities(r, m_params, answer);
    // The calculation may have changed the state, the added quantity and the remark, so these go
    // back to the screen. Left as they were, the boxes would overwrite the new values at the next
    // takeTexts.
    m_inLeave = true;
    const int st = cbState->findData(r.state);
    if (st >= 0)
        cbState->setCurrentIndex(st);
    edAddTon->setText(QString::number(r.addTon));
    edDesc->setText(r.desc);
    m_inLeave = false;
    showFigures();
}

// Checks the field that lost the focus and then recalculates the row. A share or quantity of the
// split takes another path: it goes to splitEdited, which adjusts its neighbours and leaves the
// reading as it is. A refused value ends the method before any recalculation.
void TRE_DATADlgFrm::fieldLeft(QWidget* field) {
    if (m_rows.isEmpty() || m_inLeave)
        return;
    m_inLeave = true;
    // Clears the flag on each way out, the early returns included. A flag left set would silence
    // the field checks and both date handlers from then on.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inLeave};
    const bool edit = editing();
    if (field == edLastTon || field == edMinusLastTon || field == edWRTotail || field == edPRTotail) {
        if (edLastTon->text().trimmed().isEmpty()) {
            refuse(QStringLiteral("录入的上期行度不能为空，请检查!"), edLastTon);
            return;
        }
        if (!edit)
            return;
        if (typed(edLastTon) < Decimal(0)) {
            refuse(QStringLiteral("录入的上期行度不能小于0,请检查!"), edLastTon);
            return;
        }
    } else if (field == edThisTon || field == edMinusThisTon) {
        QLineEdit* e = static_cast<QLineEdit*>(field);
        if (e->text().trimmed().isEmpty()) {
            // An emptied reading is filled with the matching previous one. With a previous reading
            // of 120 the box shows 120 again, where a blank would be read as 0 and so fall below
            // it.
            e->setText((field == edThisTon ? edLastTon : edMinusLastTon)->text());
            refuse(QStringLiteral("录入的本期行度不能为空，请检查!"), e);
            return;
        }
        if (!edit)
            return;
        if (typed(e) < Decimal(0)) {
            refuse(QStringLiteral("录入的本期行度不能小于0,请检查!"), e);
            return;
        }
    } else if (field == edAddTon) {
        if (edAddTon->text().trimmed().isEmpty()) {
            edAddTon->setText(QStringLiteral("0"));
            refuse(QStringLiteral("录入的追补水量不能为空，请检查!"), edAddTon);
            return;
        }
    } else if (field != cbState && field != edDerateTon && field != edForfeitTon && field != cbSources) {
        // The split fields.
        for (int i = 0; i < 3; ++i) {
            if (field == wrRatio[i] || field == wrTon[i] || field == prRatio[i] || field == prTon[i]) {
                if (!edit)
                    return;
                // splitEdited works on the row and not on the boxes, so the figure just typed has
                // to be in the row first.
                takeTexts();
                splitEdited(field == wrRatio[i] || field == wrTon[i],
                            field == wrRatio[i] || field == prRatio[i], i);
                return;
            }
        }
        return;
    }
    // calcQuantities sets and clears the flag by itself; the clearing by reset at the end then
    // changes nothing.
    m_inLeave = false;
    calcQuantities();
}

// A share or quantity of the split typed by hand. The third part takes the
// plain remainder of the quantity (CountTon less the first and second).
void TRE_DATADlgFrm::splitEdited(bool water, bool share, int i) {
    // share tells whether a percentage or a quantity was typed, and i in which part. A typed share
    // yields its quantity, a typed quantity its share, and neighbouring parts take up what is left
    // of countTon. ratio and ton refer into the current row, so each write counts for the steps
    // after it and their order matters.
    reading::Row& r = cur().row;
    auto& ratio = water ? r.wrRatio : r.prRatio;
    auto& ton = water ? r.wrTon : r.prTon;
    const auto& code = water ? r.wrCode : r.prCode;
    const int scale = water ? m_params.wQtyScale : m_params.pQtyScale;
    auto set = [&](int k) { return !code[k].isEmpty(); };
    auto round = [&](const Exact& x) { return money::roundDecimal(x, scale); };
    const Exact count(r.countTon);
    auto shareOf = [&](int k) { ratio[k] = reading::shareOf(ton[k], r.countTon, ratio[k]); };
    // With countTon at 100 and the first two parts at 60 and 25, the third becomes 15. The
    // subtraction is exact and is rounded once at the end.
    auto remainderThird = [&] { ton[2] = round(count - Exact(ton[0]) - Exact(ton[1])); };
    std::array<QLineEdit*, 3>& ratios = water ? wrRatio : prRatio;
    std::array<QLineEdit*, 3>& tons = water ? wrTon : prTon;
    QWidget* focus = nullptr;
    if (share) {
        if (i == 0) {
            if (set(0))
                ton[0] = reading::partOf(r.countTon, ratio[0], scale);
            if (!water && !set(1)) {
                // Nothing more on the sewage side without a second kind.
            } else if (!set(2)) {
                ton[1] = round(count - Exact(ton[0]));
            } else {
                // The third part is worked out before the second, because the second takes the
                // remainder. With countTon 100 and shares of 50 and 20 for the first and third
                // parts, the quantities are 50 and 20 and the second part gets 30.
                ton[2] = reading::partOf(r.countTon, ratio[2], scale);
                ton[1] = round(count - Exact(ton[0]) - Exact(ton[2]));
            }
            if (set(1) && (water || set(1)))
                shareOf(1);
            if (water)
                focus = set(2) ? ratios[2] : (set(1) ? ratios[1] : nullptr);
        } else if (i == 1) {
            if (set(1))
                ton[1] = reading::partOf(r.countTon, ratio[1], scale);
            if (set(2)) {
                // The third quantity follows from the first two, so a second share typed by hand
                // moves the third part and leaves the first alone.
                remainderThird();
                shareOf(2);
            }
        } else if (set(2)) {
            // A share typed for the third part does not set its quantity: the remainder does, and
            // the share is then worked out again from that.
            remainderThird();
            shareOf(2);
        }
    } else if (!r.countTon.isZero()) {
        // Reached for a typed quantity when countTon is not zero, as no share can be taken of
        // zero. A new first quantity is balanced by the second part: with countTon 100, a first
        // part of 40 and a third of 20, the second becomes 40.
        if (i == 0) {
            if (set(0))
                shareOf(0);
            if (set(1)) {
                ton[1] = round(count - Exact(ton[0]) - Exact(ton[2]));
                shareOf(1);
                focus = tons[1];
            }
        } else if (i == 1) {
            if (set(1))
                shareOf(1);
            if (set(2)) {
                remainderThird();
                shareOf(2);
                if (water)
                    focus = tons[2];
            } else {
                // Without a third kind the first part gives way: with countTon 100 and a second
                // part of 30, the first becomes 70.
                ton[0] = round(count - Exact(ton[1]));
                shareOf(0);
            }
        } else if (set(2)) {
            // A third quantity typed by hand moves neither of the others, so the parts may stop
            // adding up to countTon. For water, actPostExecute asks about that before saving.
            shareOf(2);
        }
    }
    // The quantities must be final here, since showFigures takes the totals from the row.
    reading::feeTotals(r, m_params);
    showFigures();
    // Moved last, while fieldLeft still holds m_inLeave, so the change of focus does not start
    // another check.
    if (focus)
        focus->setFocus();
}

// Passes when the CurrYearMonth row has IsStart at 1 and IsCheck at 0. A missing, closed or empty
// dataset counts as not started. The argument changes just the wording of the refusal for a closed
// period.
bool TRE_DATADlgFrm::periodOpen(bool initialising) {
    ClientDataSet* p = m_dm.CurrYearMonth;
    const bool started =
        p && p->isActive() && !p->isEmpty() && p->fieldByName(QStringLiteral("IsStart")).value().toInt() == 1;
    if (!started)
        return refuse(QStringLiteral(" 所属年月没有被启用，请与管理员联系! "), nullptr);
    if (p->fieldByName(QStringLiteral("IsCheck")).value().toInt() != 0)
        return refuse(initialising
                          ? QStringLiteral(" 所属年月已经月结，不能再初始化抄表数据，请与管理员联系! ")
                          : QStringLiteral(" 所属年月已经月结，不能再修改抄表数据，请与管理员联系! "),
                      nullptr);
    return true;
}

void TRE_DATADlgFrm::thisDateChanged() {
    if (m_inLeave || m_rows.isEmpty() || mode() == EditModeKind::View)
        return;
    Entry& e = cur();
    const QDateTime d = deThisDate->dateTime();
    // An equal date passes here and is refused later, in actPostExecute. A null previous date sets
    // no limit.
    if (e.lastDate.isValid() && d < e.lastDate) {
        m_msg.showMessage(kCaption, QStringLiteral("注意：\"抄表日期\"不能小于\"上期抄表日期\"。"),
                          MsgIcon::Warning);
        // Putting the old date back fires this handler again, so the flag is set around it.
        m_inLeave = true;
        deThisDate->setDateTime(e.loadedThisDate);
        m_inLeave = false;
        e.thisDate = e.loadedThisDate;
        return;
    }
    e.thisDate = d;
    // The period follows the date of the reading: 5 March 2024 gives 2024 * 100 + 3 = 202403.
    // IsLastDatesOfMonth receives it on saving.
    e.yearMonth = d.date().year() * 100 + d.date().month();
}

// Mirrors thisDateChanged with the limit on the other side. It leaves yearMonth alone, because the
// period comes from the date of this reading and not of the previous one.
void TRE_DATADlgFrm::lastDateChanged() {
    if (m_inLeave || m_rows.isEmpty() || mode() == EditModeKind::View)
        return;
    Entry& e = cur();
    const QDateTime d = deLastDate->dateTime();
    if (e.thisDate.isValid() && d > e.thisDate) {
        m_msg.showMessage(kCaption, QStringLiteral("注意：\"上期抄表日期\"不能大于\"本期抄表日期\"。"),
                          MsgIcon::Warning);
        m_inLeave = true;
        deLastDate->setDateTime(e.loadedLastDate);
        m_inLeave = false;
        e.lastDate = e.loadedLastDate;
        return;
    }
    e.lastDate = d;
}

// Compares the entry with its loaded values and describes the fields that differ. The result is
// more than a log text: when it is empty, actPostExecute does not store a row that was already
// read. A new editable field therefore has to be added here too, or a change to it alone would not
// be saved.
QString TRE_DATADlgFrm::changeText(const Entry& e) const {
    QString out;
    // The label carries the opening bracket. A previous reading changed from 100 to 120 gives
    // "更改上期行度，由：[100]改为：[120]", and equal texts add nothing.
    auto add = [&out](const char* label, const QString& before, const QString& after) {
        if (before != after)
            out +=
                QString::fromUtf8(label) + before + QStringLiteral("]改为：[") + after + QStringLiteral("]");
    };
    const reading::Row& o = e.loaded;
    const reading::Row& n = e.row;
    add("更改上期抄表日期，由：[", dateText(e.loadedLastDate), dateText(e.lastDate));
    add("更改本期抄表日期，由：[", dateText(e.loadedThisDate), dateText(e.thisDate));
    add("更改上期行度，由：[", QString::number(o.lastTon), QString::number(n.lastTon));
    add("更改本期行度，由：[", QString::number(o.thisTon), QString::number(n.thisTon));
    add("更改逆向上期行度，由：[", QString::number(o.minusLastTon), QString::number(n.minusLastTon));
    add("更改逆向本期行度，由：[", QString::number(o.minusThisTon), QString::number(n.minusThisTon));
    add("更改追补水量，由：[", QString::number(o.addTon), QString::number(n.addTon));
    add("更改分流水量，由：[", o.derateTon.toString(), n.derateTon.toString());
    add("更改水损量，由：[", QString::number(o.forfeitTon), QString::number(n.forfeitTon));
    add("更改水费比率，由：[", o.wrRatio[0].toString(), n.wrRatio[0].toString());
    add("更改水费分成二比率，由：[", o.wrRatio[1].toString(), n.wrRatio[1].toString());
    add("更改水费分成三比率，由：[", o.wrRatio[2].toString(), n.wrRatio[2].toString());
    add("更改污水比率，由：[", o.prRatio[0].toString(), n.prRatio[0].toString());
    add("更改污水分成二比率，由：[", o.prRatio[1].toString(), n.prRatio[1].toString());
    add("更改污水分成三比率，由：[", o.prRatio[2].toString(), n.prRatio[2].toString());
    add("更改状态，由：[", o.state, n.state);
    add("更改备注，由：[", o.desc, n.desc);
    add("更改供水来源，由：[", e.loadedSources, e.sources);
    return out;
}

// Stores the current row and moves to the next. The entry is brought up to date first, then
// checked, and sent last, so a refusal or a declined question returns before anything is stored.
// Outside Modify mode the general checks still run and the dialog still steps on, but nothing is
// sent.
void TRE_DATADlgFrm::actPostExecute() {
    if (m_rows.isEmpty()) {
        finish(QDialog::Accepted);
        return;
    }
    takeTexts();
    Entry& e = cur();
    reading::Row& r = e.row;
    const bool edit = editing();
    // 1. Edit state only.
    if (edit) {
        if (!periodOpen(false))
            return;
        if (r.lastTon != e.loaded.lastTon && r.desc.isEmpty()) {
            refuse(QStringLiteral("此次操作修改了\"上期行度\"，必须在备注中输入修改原因!"), edDesc);
            return;
        }
        if (e.recorder.isEmpty()) {
            cbRecorder->setEnabled(true);
            refuse(QStringLiteral("抄表员不能为空，请输入抄表员!"), cbRecorder);
            return;
        }
        // The sum is compared exactly, so rounding shows: three parts of 33.33 make 99.99 and
        // bring up the question when countTon is 100. The user may still accept the difference.
        if (Exact(r.wrTon[0]) + Exact(r.wrTon[1]) + Exact(r.wrTon[2]) != Exact(r.countTon) &&
            !ask(QStringLiteral(
                     "注意：几种水量相加不等于应收水量，是否确认！\r\n确认请点[是(Y)]，返回修改请点[否(N)]"),
                 wrTon[0]))
            return;
        // Sewage is checked by its shares, not its quantities, and just while pToll is on. Shares
        // of 70 and 30 pass, 70 and 20 bring up the question.
        if (m_params.pToll && Exact(r.prRatio[0]) + Exact(r.prRatio[1]) + Exact(r.prRatio[2]) != Exact(100) &&
            !ask(
                QStringLiteral(
                    "注意：几种污水费比率相加不等于100%，是否确认！\r\n确认请点[是(Y)]，返回修改请点[否(N)]"),
                prRatio[0]))
            return;
        // Set although a later check may still refuse the row. storedRecorded keeps its old value
        // until the save succeeds, so a second attempt still treats the row as not yet stored.
        e.recorded = 1;
    }
    // 2. Every state.
    if (const QString reason = reading::missingReason(r); !reason.isEmpty()) {
        refuse(reason, edDesc);
        return;
    }
    if (e.lastDate.isValid() && e.lastDate == e.thisDate) {
        refuse(QStringLiteral("上期抄表日期与本期抄表日期相同，不能保存,请检查!"), deLastDate);
        return;
    }
    if (!m_dm.IsLastDatesOfMonth(e.meterNo.trimmed(), dateText(e.thisDate), e.yearMonth)) {
        refuse(QStringLiteral("存在此抄表日期以后的数据，不能保存,请检查!"), deThisDate);
        return;
    }
    if (edit) {
        // 3. The reading and the band.
        if (r.thisTon < 0) {
            refuse(QStringLiteral("录入的本期行度不能小于0,请检查!"), edThisTon);
            return;
        }
        const reading::BandCheck band = reading::checkBand(r, m_params);
        if (!band.question.isEmpty() &&
            m_msg.ask(kCaption, band.question, MsgButtons::OkCancel, MsgIcon::Question) != MsgAnswer::Ok) {
            edThisTon->setFocus();
            return;
        }
        // Has to come before changeText and the building of the values, so that whatever it
        // changes in the row is logged and sent as well. Cancelling the question returns above,
        // with this step not taken.
        reading::applyBandDialog(r, m_params, band);
        showFigures();
        // 4. A changed row is stored and logged, and an unread one whatever
        // it shows: a reading equal to the last one is a reading.
        const QString changes = changeText(e);
        if (!changes.isEmpty() || e.storedRecorded != 1) {
            const ReadingValues v =
                readmng::readingValues(e.recNo, dateText(e.lastDate), dateText(e.thisDate), r, e.sources);
            // Filled by position: water shares, sewage shares, the recorded and the charged
            // quantity, then water and sewage quantities. The order has to match the members of
            // ReadingRatios.
            ReadingRatios q{r.wrRatio[0],
                            r.wrRatio[1],
                            r.wrRatio[2],
                            r.prRatio[0],
                            r.prRatio[1],
                            r.prRatio[2],
                            Decimal(int64_t(r.recordTon)),
                            r.countTon,
                            r.wrTon[0],
                            r.wrTon[1],
                            r.wrTon[2],
                            r.prTon[0],
                            r.prTon[1],
                            r.prTon[2]};
            if (m_dm.DatasRecord(v, q, e.recorder, e.version)) {
                AddLog(m_dm, QStringLiteral("3013002"),
                       QStringLiteral("水表号：") + e.meterNo.trimmed() + changes);
                ++SaveCount;
                // Brings the entry in line with what was just stored. The version goes up by one
                // so that a second save of this row passes the new number, and the loaded values
                // are replaced so that the same changes are not logged twice.
                ++e.version;
                e.loaded = r;
                e.loadedLastDate = e.lastDate;
                e.loadedThisDate = e.thisDate;
                e.loadedSources = e.sources;
                e.storedRecorded = 1;
            }
        }
    }
    // 5. The next row, or closed after the last.
    if (m_current + 1 >= rowCount()) {
        finish(QDialog::Accepted);
        return;
    }
    moveToRow(m_current + 1);
    edThisTon->setFocus();
    // With the old text selected, the next reading can be typed straight over it.
    edThisTon->selectAll();
}

// Has a row prepared for the meter in the box and opens it for editing in place of the rows shown.
// Edits in m_rows that have not been saved are dropped. The checks come first, so a refused
// request does not reach IniDatasTmp.
void TRE_DATADlgFrm::initialise() {
    if (!CheckPower(m_dm, 3026))
        return;
    const QString meter = edIniMeter->text().trimmed();
    if (meter.isEmpty()) {
        refuse(QStringLiteral(" 水表编号不能为空，请输入水表编号! "), edIniMeter);
        return;
    }
    if (!deIniDate->date().isValid()) {
        refuse(QStringLiteral(" 抄表日期不能为空，请输入抄表日期! "), deIniDate);
        return;
    }
    if (!periodOpen(true))
        return;
    const int period = edIniPeriod->text().toInt();
    const QDate d = deIniDate->date();
    // Both sides are counted in months, so a change of year does no harm. February 2024 against
    // period 202312 differs by 24290 - 24288 = 2 and passes; against 202311 it differs by 3 and is
    // refused.
    const int months = (d.year() * 12 + d.month()) - ((period / 100) * 12 + period % 100);
    if (std::abs(months) > 2) {
        refuse(QStringLiteral(" 抄表日期不能与所属年月相差两个月! "), deIniDate);
        return;
    }
    const QString failed =
        QStringLiteral(" 初始化不成功，请检查是否有未签发的用水数据，或已经存在此年月以后的数据! ");
    const int recNo = m_dm.IniDatasTmp(period, d.toString(Qt::ISODate), meter);
    if (recNo <= 0) {
        refuse(failed, nullptr);
        return;
    }
    KeyWhere = QStringLiteral("RecNo = %1").arg(recNo);
    // Set before applyEditability runs, because that asks mode() which fields to open. A dialog
    // opened for viewing thus becomes editable for the new row.
    EditMode = QStringLiteral("M");
    FDataSet->close();
    FDataSet->setWhere(Condition::eq(QStringLiteral("RecNo"), recNo));
    FDataSet->open();
    if (FDataSet->isEmpty()) {
        refuse(failed, nullptr);
        return;
    }
    readRows();
    applyEditability();
    edIniMeter->setText(m_rows.isEmpty() ? QString() : m_rows.first().meterNo.trimmed());
    if (!m_rows.isEmpty() && m_rows.first().thisDate.isValid())
        deIniDate->setDate(m_rows.first().thisDate.date());
    edThisTon->setFocus();
}

// Works from the meter box and not from the current row, so the history of a typed or picked meter
// can be looked up without initialising it. Without an opener a notice is shown.
void TRE_DATADlgFrm::showHistory() {
    const QString meter = edIniMeter->text().trimmed();
    if (meter.isEmpty()) {
        refuse(QStringLiteral(" 水表编号不能为空，请输入水表编号! "), edIniMeter);
        return;
    }
    if (!historyOpener()) {
        m_msg.showMessage(kCaption, QStringLiteral("历史水量窗口尚未提供!"), MsgIcon::Information);
        return;
    }
    historyOpener()(this, m_dm, m_msg, meter);
}

} // namespace aq
