/*
 * Fills a list of fee adjustments and edits one of them in a dialog, where a signed amount is
 * either typed or worked out from a quantity. The picked fee row supplies both the record's RecNos
 * and its price, kept in m_price. The type box decides which of the two figures can be typed, and
 * PriceTon turns a quantity into the amount box. The price has to be known before TypeChanged or
 * PriceTon runs, so opening, picking and starting a new record each settle m_price first. Saving
 * refuses a record without a row or with a zero amount.
 */
#include "MainFrm/charges/TCH_ForfeitFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace aq {

// ---------------------------------------------------------------- list

TCH_ForfeitFrm::TCH_ForfeitFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TCH_AdjustFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("CH_ForfeitFrm"));
    setWindowTitle(QStringLiteral("补缴减免水费处理"));
    setFamily(QStringLiteral("CH_Forfeit"), QStringLiteral("CH.forfeit"), QStringLiteral("spCH_Forfeit"), 4011);
    const struct {
        const char* field;
        const char* caption;
        int width;
    } columns[] = {{"Audited", "审核", 44},         {"CustID", "用户编号", 90},     {"CustName", "用户名称", 110},
                   {"CustAddr", "用户地址", 150},   {"CustPhone", "用户电话", 90},  {"MeterNo", "水表编号", 100},
                   {"YearMonth", "所属年月", 70},   {"ForfeitType", "罚款类型", 60}, {"ForfeitTon", "罚款水量", 60},
                   {"ForfeitTotail", "补缴金额", 80}, {"RecNos", "水费记录ID", 70}, {"DerateDesc", "补缴原因", 160},
                   {"CreateDate", "入档日期", 90},  {"CreateUser", "录入人员", 70}, {"AuditDate", "审核日期", 90},
                   {"AuditUser", "审核人", 70}};
    for (const auto& c : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width);
}

void TCH_ForfeitFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    // EditDlg has to hold this family's own dialog before the base call, which is given only the
    // modes and the key.
    EditDlg = new TCH_ForfeitDlgFrm(m_dm, m_msg, this);
    TCH_AdjustFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

// ---------------------------------------------------------------- dialog

TCH_ForfeitDlgFrm::TCH_ForfeitDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustDlgFrm(dm, messages, parent) {
    QFormLayout* form = layOutForm(QStringLiteral("CH_ForfeitDlgFrm"), QStringLiteral("补缴/减免水费"), 4011, QStringLiteral("CH.forfeit"),
                                   QStringLiteral("金额框输入正数表示补缴水费，金额框输入负数表示减免水费"));
    const auto line = [&](const QString& label, const char* field, bool readOnly) {
        return addLine(form, label, field, readOnly);
    };
    edMeterNo = line(QStringLiteral("水表编号"), "MeterNo", false);
    useMeterBox(edMeterNo);
    addCustomerLines(form, true);
    line(QStringLiteral("入档日期"), "CreateDate", true);
    cbType = new QComboBox(content);
    cbType->setObjectName(QStringLiteral("ForfeitType"));
    cbType->addItems({QStringLiteral("罚款水量(度)"), QStringLiteral("罚款金额(元)")});
    form->addRow(QStringLiteral("罚款类型"), cbType);
    bindField(cbType, QStringLiteral("ForfeitType"), QStringLiteral("罚款类型"));
    // This signal also fires when code changes the index, so TypeChanged must cope with a dataset
    // that is not open yet.
    connect(cbType, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    edTon = line(QStringLiteral("罚款水量"), "ForfeitTon", false);
    // textEdited reports typing but not setText, so the zero that TypeChanged writes here starts
    // no pricing.
    connect(edTon, &QLineEdit::textEdited, this, [this] { PriceTon(); });
    edTotail = line(QStringLiteral("补缴金额"), "ForfeitTotail", false);
    auto* rowBox = new QHBoxLayout;
    edRecNos = new QLineEdit(content);
    edRecNos->setObjectName(QStringLiteral("RecNos"));
    edRecNos->setReadOnly(true);
    bindField(edRecNos, QStringLiteral("RecNos"), QStringLiteral("水费记录ID"));
    btnPick = new QPushButton(QStringLiteral("选择用水数据"), content);
    btnPick->setObjectName(QStringLiteral("btnPick"));
    btnPick->setToolTip(QStringLiteral("选择要补缴或减免的用水数据"));
    connect(btnPick, &QPushButton::clicked, this, [this] { PickClick(); });
    rowBox->addWidget(edRecNos, 1);
    rowBox->addWidget(btnPick);
    form->addRow(QStringLiteral("水费记录ID"), rowBox);
    edDesc = line(QStringLiteral("补缴原因"), "DerateDesc", false);
    contentBox->addStretch(1);
    resize(460, 480);
}

void TCH_ForfeitDlgFrm::FormShow() {
    TCH_AdjustDlgFrm::FormShow();
    if (!FDataSet->isActive())
        return;
    // A stored record needs its price fetched before TypeChanged below, which prices a quantity
    // record again at once.
    if (isNew())
        newDefaults();
    else
        loadPrice();
    openKeyBox(edMeterNo);
    TypeChanged();
}

void TCH_ForfeitDlgFrm::newDefaults() {
    setNewDefaults();
    const QDate d = m_dm.vars().LoginDate;
    // Year and month are packed into one number: March 2024 gives 2024 * 100 + 3 = 202403.
    FDataSet->fieldByName(QStringLiteral("YearMonth")).setValue(d.year() * 100 + d.month());
    FDataSet->fieldByName(QStringLiteral("ForfeitType")).setValue(1);
    FDataSet->fieldByName(QStringLiteral("ForfeitTon")).setValue(0);
    FDataSet->fieldByName(QStringLiteral("ForfeitTotail")).setValue(0);
    loadControls();
    // The price of the record just saved must not be applied to a quantity typed for the next one.
    m_price = QVariant();
}

void TCH_ForfeitDlgFrm::loadPrice() {
    // Cleared first, so every early return, missing column or server error below leaves the price
    // unknown, and PriceTon then keeps the stored amount of a non-zero quantity.
    m_price = QVariant();
    const int recNo = FDataSet->fieldByName(QStringLiteral("RecNos")).value().toInt();
    const QString cust = FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    if (recNo <= 0 || cust.isEmpty())
        return;
    // The arrears picker's own read: the customer's open rows with their prices.
    try {
        const DataPacket rows = m_dm.connection().callProcedure(QStringLiteral("CH_QueryDATA"), {cust}).data;
        // Columns are found by name; -1 means absent, and then no row is matched and the price
        // stays unknown.
        int rec = -1, price = -1;
        for (int i = 0; i < rows.fields.size(); ++i) {
            if (rows.fields[i].name.compare(QStringLiteral("RecNo"), Qt::CaseInsensitive) == 0)
                rec = i;
            else if (rows.fields[i].name.compare(QStringLiteral("WRPrice"), Qt::CaseInsensitive) == 0)
                price = i;
        }
        for (const Row& r : rows.rows)
            if (rec >= 0 && price >= 0 && r.value(rec).toInt() == recNo)
                m_price = r.value(price);
    } catch (const ConnectionLost&) {
        // A lost connection goes on to the caller, whereas a plain server error only costs the
        // price.
        throw;
    } catch (const ServerError&) {
        // Not readable now (collected meanwhile, say): the stored amount stays.
    }
}

void TCH_ForfeitDlgFrm::TypeChanged() {
    if (!FDataSet || !FDataSet->isActive())
        return;
    // While editing, exactly one of the two boxes is enabled; outside editing both are disabled
    // and no figure is changed.
    const bool byTon = cbType->currentIndex() == 0;
    edTon->setEnabled(editing() && byTon);
    edTotail->setEnabled(editing() && !byTon);
    if (!editing())
        return;
    if (byTon) {
        PriceTon();
    } else if (edTon->text().trimmed() != QLatin1String("0")) {
        // An amount record carries no quantity. Switching a record of quantity 12 and amount 30 to
        // the amount type zeroes the quantity but leaves 30 in the box to be edited.
        edTon->setText(QStringLiteral("0"));
    }
}

void TCH_ForfeitDlgFrm::PriceTon() {
    // A quantity record is charged at the picked row's water price (the
    // server prices it again from the stored row when auditing).
    if (cbType->currentIndex() != 0)
        return;
    // Empty or non-numeric text counts as 0 here and gives the amount 0, which actPostExecute
    // refuses. A negative quantity is let through and yields a negative amount, that is, a waiver.
    const int ton = edTon->text().trimmed().toInt();
    // A quantity whose price is not known here keeps the amount it has.
    if (ton != 0 && !m_price.isValid())
        return;
    QString amount = QStringLiteral("0");
    if (ton != 0) {
        const QString text = m_price.metaType() == QMetaType::fromType<Decimal>() ? m_price.value<Decimal>().toString()
                                                                                   : m_price.toString().trimmed();
        // The product is computed from the price's text in exact arithmetic: 2.35 times -12 gives
        // -28.2. Text that does not parse leaves the amount at 0.
        if (auto price = Exact::parse(text)) {
            // Amounts round to 2 places unless the parameter wTotalScale is available, and that
            // value is held between 0 and 4, so 7 would act as 4.
            int scale = 2;
            if (m_dm.SY_Params && m_dm.SY_Params->isActive() && m_dm.SY_Params->fieldIndex(QStringLiteral("wTotalScale")) >= 0)
                scale = qBound(0, m_dm.SY_Params->fieldByName(QStringLiteral("wTotalScale")).value().toInt(), 4);
            amount = money::round(*price * Exact::fromText(QString::number(ton)), scale).toString();
        }
    }
    edTotail->setText(amount);
}

void TCH_ForfeitDlgFrm::PickClick() {
    QVariantMap row;
    const int recNo = pickWaterRow(&row);
    if (recNo <= 0)
        return;
    m_price = row.value(QStringLiteral("WRPrice"));
    // What was typed so far goes into the dataset before loadControls fills the boxes from it
    // again; otherwise picking a row would discard unsaved input.
    storeControls();
    FDataSet->fieldByName(QStringLiteral("RecNos")).setValue(recNo);
    loadControls();
    // A quantity typed before the row was picked can be priced now; for an amount record this
    // changes nothing.
    PriceTon();
}

void TCH_ForfeitDlgFrm::actPostExecute() {
    storeControls();
    // These checks apply only while editing. Negative amounts pass, since they are waivers; text
    // that is not a number is refused like zero.
    if (FDataSet->isActive() && editing()) {
        if (FDataSet->fieldByName(QStringLiteral("RecNos")).value().toInt() <= 0) {
            ShowHint(m_msg, QStringLiteral("请选择要补缴或减免的用水数据!"));
            edRecNos->setFocus();
            return;
        }
        const auto amount = Exact::parse(edTotail->text().trimmed());
        if (!amount || amount->isZero()) {
            ShowHint(m_msg, QStringLiteral("补缴或减免的金额不能为0，请输入数值!"));
            edTotail->setFocus();
            return;
        }
    }
    if (postStartsNext(edMeterNo)) {
        newDefaults(); // 保存并新增: the next record
        // Called explicitly because the type index may be the same as before, in which case the
        // box sends no signal and the enabled state would not be refreshed.
        TypeChanged();
        edMeterNo->setFocus();
    }
}

} // namespace aq
