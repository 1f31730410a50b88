/*
 * Enters, changes or shows one day's flow reading of a monitored meter. EditMode "A" adds, "M"
 * changes the record RecNo, and any other value only displays it; the caller has to set both
 * before the first show, because loading happens once. When adding, MeterEntered checks the meter
 * and fills in its customer, last totals and price kinds. Changes to quantities or kinds run
 * Recalc, which shows what flow::compute makes of them. Saving sends the entered values and not
 * these results to the server procedure, and can go straight on to the next reading.
 */
#include "MainFrm/reading/RE_Monitor_DATADlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/common/Condition.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/money/Flow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace aq {

namespace {

// Empty text or text that is not a whole number counts as 0, so "" and "12.5" both give 0.
qint64 whole(const QLineEdit* e) { return e->text().trimmed().toLongLong(); }

// Finds a column by name without regard to case. A missing column or row gives an empty QVariant,
// so callers need no check of their own.
QVariant field(const DataPacket& d, int row, const char* name) {
    for (int i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return d.rows.value(row).value(i);
    return QVariant();
}

// Decimal is a type of the program's own inside the QVariant, so it is converted by its own
// toString; other values use the conversion of QVariant.
QString text(const QVariant& v) {
    if (v.typeId() == qMetaTypeId<Decimal>())
        return v.value<Decimal>().toString();
    return v.toString().trimmed();
}

// Goes through text so that decimals, numbers and strings are all accepted; whatever cannot be
// parsed becomes a default Decimal.
Decimal dec(const QVariant& v) {
    const std::optional<Decimal> d = Decimal::parse(text(v));
    return d ? *d : Decimal();
}

} // namespace

TRE_Monitor_DATADlgFrm::TRE_Monitor_DATADlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("RE_Monitor_DATADlgFrm"));
    setWindowTitle(QStringLiteral("流量数据"));
    FormCreate();
    auto* g = new QGridLayout(content);
    int row = 0;
    // Places a caption and its widget as a pair, two pairs to a grid row: col 0 uses grid columns
    // 0 and 1, col 1 uses 2 and 3 and then moves to the next row. A left pair must therefore be
    // followed by a right one.
    auto add = [&](const char* label, QWidget* w, int col = 0) {
        g->addWidget(new QLabel(QString::fromUtf8(label), content), row, col * 2);
        g->addWidget(w, row, col * 2 + 1);
        if (col == 1)
            ++row;
    };
    auto edit = [&] { return new QLineEdit(content); };
    auto label = [&] { return new QLabel(content); };
    edMeterNo = edit();
    lbCustomer = label();
    add("水表编号", edMeterNo);
    add("用户", lbCustomer, 1);
    deThisDate = new QDateEdit(content);
    deThisDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    deThisDate->setCalendarPopup(true);
    edThisTime = edit();
    // The first position may stay blank, so 8:05 fits as well as 18:05. Whether the time is valid
    // is checked by flow::normalTime on saving.
    edThisTime->setInputMask(QStringLiteral("#9:99"));
    add("抄表日期", deThisDate);
    add("抄表时间", edThisTime, 1);
    cbRecorder = new QComboBox(content);
    lbMultiple = label();
    add("抄表员", cbRecorder);
    add("倍率", lbMultiple, 1);
    edLastTon = edit();
    edThisTon = edit();
    add("昨日示值", edLastTon);
    add("今日示值", edThisTon, 1);
    edMinusLastTon = edit();
    edMinusThisTon = edit();
    add("逆向昨日示值", edMinusLastTon);
    add("逆向今日示值", edMinusThisTon, 1);
    edAddTon = edit();
    lbRecordTon = label();
    add("追补水量", edAddTon);
    add("今日流量", lbRecordTon, 1);
    cbWRCode = new QComboBox(content);
    lbWRPrice = label();
    add("用水性质", cbWRCode);
    add("水价", lbWRPrice, 1);
    cbPRCode = new QComboBox(content);
    lbPRPrice = label();
    add("污水性质", cbPRCode);
    add("污水价", lbPRPrice, 1);
    lbWRTotail = label();
    lbPRTotail = label();
    add("水费", lbWRTotail);
    add("污水费", lbPRTotail, 1);
    cbSource = new QComboBox(content);
    lbVerifyCode = label();
    add("供水来源", cbSource);
    add("校验码", lbVerifyCode, 1);
    edMrDesc = edit();
    edMrDesc->setMaxLength(100);
    // The remark spans three grid columns, so it bypasses the helper and the row is advanced by
    // hand.
    g->addWidget(new QLabel(QStringLiteral("备注"), content), row, 0);
    g->addWidget(edMrDesc, row, 1, 1, 3);
    ++row;
    CheckBox1 = new QCheckBox(QStringLiteral("保存并新增"), content);
    g->addWidget(CheckBox1, row, 1);
    // textChanged also fires when the code sets a text, so Recalc runs several times while a
    // record is loading and has to cope with half-filled boxes. The labels it writes to must exist
    // before these connections are made.
    for (QLineEdit* e : {edLastTon, edThisTon, edMinusLastTon, edMinusThisTon, edAddTon})
        connect(e, &QLineEdit::textChanged, this, [this] { Recalc(); });
    for (QComboBox* c : {cbWRCode, cbPRCode})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Recalc(); });
    connect(edMeterNo, &QLineEdit::returnPressed, this, [this] { MeterEntered(); });
    // A supplementary quantity above 0 needs its reason next.
    connect(edAddTon, &QLineEdit::editingFinished, this, [this] {
        if (whole(edAddTon) > 0)
            edMrDesc->setFocus();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { actPostExecute(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reject(); });
    // Filling the kind lists already triggers Recalc through the connections above, so this comes
    // after all widgets have been created.
    loadLists();
    // The first ten characters are the date part, "2024-03-05" out of "2024-03-05 08:30:00". If
    // they do not form a date, the local clock is used.
    const QDate server = QDate::fromString(m_dm.GetServerDate().left(10), Qt::ISODate);
    RememberedDate = server.isValid() ? server : QDate::currentDate();
    // Entry 0 is the blank item, so the default source is entry 1, if the list has one.
    RememberedSource = cbSource->count() > 1 ? cbSource->itemData(1).toList().value(0).toString() : QString();
}

// Fills the four combos from cached lists. Each item carries its code and its price as a pair,
// which selectCode, codeOf and priceOf rely on.
void TRE_Monitor_DATADlgFrm::loadLists() {
    const CommonVar& v = m_dm.vars();
    ClientDataSet list;
    auto fill = [&](QComboBox* box, const char* prefix, const char* name, const char* code, const char* price) {
        box->clear();
        // The blank item always comes first: it stands for "no choice", is where selectCode falls
        // back to, and is all that remains if the cache file cannot be loaded.
        box->addItem(QString(), QVariantList{QString(), QString()});
        if (!custfiles::loadCacheFile(m_dm, list, custfiles::cacheName(prefix, v.CurCompCode)))
            return;
        // Negative if the list has no CompCode column; its rows are then taken without a company
        // check.
        const int company = list.fieldIndex(QStringLiteral("CompCode"));
        for (list.first(); !list.eof(); list.next()) {
            // Kinds are the session company's (the head company's cache holds every company's).
            if (company >= 0 && list.fieldByName(QStringLiteral("CompCode")).asString().trimmed().compare(
                                    v.CurCompCode.trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            // Lists without a price column store an empty text, so the pair has the same shape in
            // all four combos.
            const QString p = price ? list.fieldByName(QString::fromLatin1(price)).asDecimal().toString() : QString();
            box->addItem(list.fieldByName(QString::fromLatin1(name)).asString().trimmed(),
                         QVariantList{list.fieldByName(QString::fromLatin1(code)).asString().trimmed(), p});
        }
    };
    fill(cbRecorder, "V_Recorder_", "suUserName", "suUserCode", nullptr);
    fill(cbWRCode, "CH_WRKinds_", "WRName", "WRCode", "WRPrice");
    fill(cbPRCode, "CH_PRKinds_", "PRName", "PRCode", "PRPrice1");
    fill(cbSource, "RE_Sources_", "SourceName", "SourceCode", nullptr);
}

// Selects the item with the given code, ignoring case. An unknown code selects the blank item, so
// that the previous record's kind and price do not stay behind.
static void selectCode(QComboBox* box, const QString& code) {
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toList().value(0).toString().compare(code.trimmed(), Qt::CaseInsensitive) == 0) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(0);
}

static QString codeOf(const QComboBox* box) { return box->currentData().toList().value(0).toString(); }
// The blank item has no price text, so it yields a default Decimal instead of an error.
static Decimal priceOf(const QComboBox* box) {
    const std::optional<Decimal> d = Decimal::parse(box->currentData().toList().value(1).toString());
    return d ? *d : Decimal();
}

// Prepares the form for a reading to be added: readings, time and remark are emptied, while date
// and source come from the remembered values. It serves the first show as well as the next entry
// after a save.
void TRE_Monitor_DATADlgFrm::newReading() {
    for (QLineEdit* e : {edLastTon, edThisTon, edMinusLastTon, edMinusThisTon, edMrDesc, edThisTime})
        e->clear();
    edAddTon->setText(QStringLiteral("0"));
    lbCustomer->clear();
    lbMultiple->setText(QStringLiteral("1"));
    deThisDate->setDate(RememberedDate);
    selectCode(cbSource, RememberedSource);
    // The signed-in user is proposed as reader; if that code is not in the list, the blank item is
    // selected.
    selectCode(cbRecorder, m_dm.vars().CurUserCode);
    edMeterNo->setText(RememberedMeter);
    // Called explicitly because lbMultiple is a label without a connection, and because setting a
    // box to the text it already has sends no signal.
    Recalc();
}

// Loads the form for its mode. Adding starts from defaults and, if a meter is remembered, loads
// that one at once; the other modes read the record RecNo.
void TRE_Monitor_DATADlgFrm::FormShow() {
    const bool adding = EditMode == u"A";
    // The meter can be chosen only for a new reading; an existing one stays with its meter.
    edMeterNo->setEnabled(adding);
    if (adding) {
        newReading();
        if (!RememberedMeter.isEmpty())
            MeterEntered();
        edMeterNo->setFocus();
        return;
    }
    const DataPacket d = m_dm.select(QStringLiteral("RE_Monitor_DATA.day"), {},
                                     RowQuery{Condition::eq(QStringLiteral("RecNo"), RecNo), {}});
    if (d.rows.isEmpty())
        return;
    edMeterNo->setText(text(field(d, 0, "MeterNo")));
    lbCustomer->setText(text(field(d, 0, "FullName")));
    deThisDate->setDate(field(d, 0, "ThisDate").toDateTime().date());
    edThisTime->setText(text(field(d, 0, "ThisTime")));
    selectCode(cbRecorder, text(field(d, 0, "Recorder")));
    edLastTon->setText(text(field(d, 0, "LastTon")));
    edThisTon->setText(text(field(d, 0, "ThisTon")));
    edMinusLastTon->setText(text(field(d, 0, "MinusLastTon")));
    edMinusThisTon->setText(text(field(d, 0, "MinusThisTon")));
    edAddTon->setText(text(field(d, 0, "AddTon")));
    lbMultiple->setText(dec(field(d, 0, "Multiple")).toString());
    selectCode(cbWRCode, text(field(d, 0, "WRCode")));
    selectCode(cbPRCode, text(field(d, 0, "PRCode")));
    selectCode(cbSource, text(field(d, 0, "SourceCode")));
    edMrDesc->setText(text(field(d, 0, "MrDesc")));
    // The multiple was set after the quantities and sends no signal, so the results are worked out
    // once more with all values in place.
    Recalc();
    // Outside "A" and "M" the inputs are disabled by type, which leaves the labels looking normal.
    if (EditMode != u"M")
        for (QWidget* w : content->findChildren<QWidget*>())
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QDateEdit*>(w) ||
                qobject_cast<QCheckBox*>(w))
                w->setEnabled(false);
}

// Qt sends a show event each time the window appears again; m_shown keeps a later one from
// reloading the form over the user's input.
void TRE_Monitor_DATADlgFrm::showEvent(QShowEvent* event) {
    TDlgComFrm::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Shows why an input was turned down and moves to the box concerned; focus may be null if no
// single box is to blame.
void TRE_Monitor_DATADlgFrm::refuse(const QString& message, QWidget* focus) {
    ShowHint(m_msg, message);
    if (focus)
        focus->setFocus();
}

// Looks up the typed meter and fills in what is known about it. It returns false, with the reason
// shown and the other fields unchanged, if the number is empty, the server reports an error,
// nothing is found or the meter belongs to another company.
bool TRE_Monitor_DATADlgFrm::MeterEntered() {
    const QString meter = edMeterNo->text().trimmed();
    if (meter.isEmpty()) {
        refuse(QStringLiteral("请输入水表编号!"), edMeterNo);
        return false;
    }
    DataPacket d;
    try {
        d = m_dm.select(QStringLiteral("V_Monitor.entry"), {},
                        RowQuery{Condition::eq(QStringLiteral("MeterNo"), meter), {}});
    } catch (const ServerError& e) {
        refuse(e.message(), edMeterNo);
        return false;
    }
    if (d.rows.isEmpty()) {
        refuse(QStringLiteral("未找到编号为：%1的用户资料，请核对后重新输入!").arg(meter), edMeterNo);
        return false;
    }
    // Codes are compared trimmed and without case, so padding or spelling in capitals does not
    // make a meter look foreign.
    if (text(field(d, 0, "CompanyCode")).compare(m_dm.vars().CurCompCode.trimmed(), Qt::CaseInsensitive) != 0) {
        refuse(QStringLiteral("水表编号为：%1的用户不是本公司的，您没有权限编辑,请核对后重新输入!").arg(meter), edMeterNo);
        return false;
    }
    lbCustomer->setText(text(field(d, 0, "FullName")) + u' ' + text(field(d, 0, "Address")));
    // Yesterday's and today's totals both start at the meter's current total: with ReadQty 1200
    // both boxes show 1200, a difference of 0, and the operator only overwrites today's. The
    // reverse totals are handled likewise.
    edLastTon->setText(text(field(d, 0, "ReadQty")));
    edThisTon->setText(text(field(d, 0, "ReadQty")));
    edMinusLastTon->setText(text(field(d, 0, "MinusQty")));
    edMinusThisTon->setText(text(field(d, 0, "MinusQty")));
    const QVariant mul = field(d, 0, "Multiple");
    // A missing multiple means 1. It is tested before dec, which would turn it into a default
    // Decimal.
    lbMultiple->setText(mul.isNull() ? QStringLiteral("1") : dec(mul).toString());
    selectCode(cbWRCode, text(field(d, 0, "WRKinds")));
    selectCode(cbPRCode, text(field(d, 0, "PRKinds")));
    Recalc();
    return true;
}

// Gathers the inputs into a flow::Reading and shows the computed quantity, charges and check code.
// It reads only widgets, so it may be called at any time, even with empty boxes.
void TRE_Monitor_DATADlgFrm::Recalc() {
    flow::Reading r;
    r.lastTon = whole(edLastTon);
    r.thisTon = whole(edThisTon);
    r.minusLastTon = whole(edMinusLastTon);
    r.minusThisTon = whole(edMinusThisTon);
    r.addTon = whole(edAddTon);
    const std::optional<Decimal> mul = Decimal::parse(lbMultiple->text());
    // lbMultiple is still empty while the constructor runs; text that cannot be parsed counts as
    // 1.
    r.multiple = mul ? *mul : Decimal(1);
    r.wrPrice = priceOf(cbWRCode);
    r.prPrice = priceOf(cbPRCode);
    lbWRPrice->setText(r.wrPrice.toString());
    lbPRPrice->setText(r.prPrice.toString());
    try {
        const flow::Result out = flow::compute(r);
        lbRecordTon->setText(QString::number(out.recordTon));
        lbWRTotail->setText(out.wrTotail.toString());
        lbPRTotail->setText(out.prTotail.toString());
        lbVerifyCode->setText(out.verifyCode);
    } catch (const std::exception&) {
        // Values that flow::compute rejects, such as ones still being typed, empty the results so
        // that none from an earlier input remain on screen.
        for (QLabel* l : {lbRecordTon, lbWRTotail, lbPRTotail, lbVerifyCode})
            l->clear();
    }
}

// Checks and saves the reading. In display mode there is nothing to save, so the button just
// closes the dialog.
void TRE_Monitor_DATADlgFrm::actPostExecute() {
    if (EditMode != u"A" && EditMode != u"M") {
        accept();
        return;
    }
    // An empty result marks an invalid time; otherwise this normalised form is sent instead of the
    // typed text.
    const QString time = flow::normalTime(edThisTime->text());
    if (time.isEmpty()) {
        refuse(QStringLiteral("抄表时间输入错误，请核对后重新输入!"), edThisTime);
        return;
    }
    // Negative quantities need a reason too: -5 without a remark is refused here, although the
    // jump to the remark box happens only above 0.
    if (whole(edAddTon) != 0 && edMrDesc->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("追补水量不等于0时，必须在备注中输入追补原因!"), edMrDesc);
        return;
    }
    // Remembered before the call, so date and source are kept for the next entry even if the
    // server refuses this one.
    RememberedDate = deThisDate->date();
    RememberedSource = codeOf(cbSource);
    try {
        // The arguments are positional and must keep the order the procedure expects. A record
        // number of 0 stands for a new reading.
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("RE_MonitorDataSave"),
            {EditMode == u"A" ? 0 : RecNo, edMeterNo->text().trimmed(), deThisDate->date().toString(Qt::ISODate), time,
             edLastTon->text().trimmed(), edThisTon->text().trimmed(), edMinusLastTon->text().trimmed(),
             edMinusThisTon->text().trimmed(), edAddTon->text().trimmed(), codeOf(cbWRCode), codeOf(cbPRCode),
             codeOf(cbSource), edMrDesc->text().trimmed()});
        // While adding, the returned number does not turn the next save into a change, because
        // mode "A" sends 0 again.
        RecNo = r.returnValue.toInt();
    } catch (const ServerError& e) {
        // The dialog stays open with its input, so the reading can be corrected and sent again.
        refuse(e.message(), nullptr);
        return;
    }
    // After continuous entry the dialog may be closed by cancelling; this count still tells that
    // readings were saved.
    ++SaveCount;
    // Continuous entry resets the form and stays open instead of accepting; it applies to adding
    // only.
    if (EditMode == u"A" && CheckBox1->isChecked()) {
        newReading();
        edMeterNo->setFocus();
        return;
    }
    accept();
}

} // namespace aq
