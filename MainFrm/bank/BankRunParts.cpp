#include "MainFrm/bank/BankRunParts.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace aq::bankrun {

RadioGroup::RadioGroup(QWidget* parent, const QString& name, const QString& title, const QStringList& items)
    : QButtonGroup(parent) {
    setObjectName(name);
    m_box = new QGroupBox(title, parent);
    m_box->setObjectName(name + QStringLiteral("Box"));
    auto* l = new QHBoxLayout(m_box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], m_box);
        l->addWidget(b);
        addButton(b, i);
    }
    setItemIndex(0);
}

void RadioGroup::setItemIndex(int index) {
    if (QAbstractButton* b = button(index))
        b->setChecked(true);
}

void RadioGroup::setEnabled(bool enabled) { m_box->setEnabled(enabled); }

QComboBox* makeBankBox(QWidget* parent, const QString& name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumWidth(180);
    return box;
}

void fillBanks(TMainDM& dm, QComboBox& box) {
    box.clear();
    box.addItem(QString(), QString());
    try {
        const DataPacket p = dm.select(QStringLiteral("Cache.BK_Banks"));
        int code = -1, name = -1;
        for (int i = 0; i < p.fields.size(); ++i) {
            if (p.fields[i].name.compare(QStringLiteral("BankCode"), Qt::CaseInsensitive) == 0)
                code = i;
            if (p.fields[i].name.compare(QStringLiteral("BankName"), Qt::CaseInsensitive) == 0)
                name = i;
        }
        for (const Row& r : p.rows) {
            const QString c = r.value(code).toString().trimmed();
            box.addItem(c + u' ' + r.value(name).toString().trimmed(), c);
        }
    } catch (const std::exception&) {
        // No list: the box stays empty and the run refuses "请选择银行代码!".
    }
}

QString bankOf(const QComboBox& box) { return box.currentData().toString().trimmed(); }

Decimal bankFee(TMainDM& dm, const QString& bank) {
    try {
        const DataPacket p = dm.select(QStringLiteral("Cache.BK_Banks"));
        int code = -1, fee = -1;
        for (int i = 0; i < p.fields.size(); ++i) {
            if (p.fields[i].name.compare(QStringLiteral("BankCode"), Qt::CaseInsensitive) == 0)
                code = i;
            if (p.fields[i].name.compare(QStringLiteral("OtherTotal"), Qt::CaseInsensitive) == 0)
                fee = i;
        }
        for (const Row& r : p.rows)
            if (r.value(code).toString().trimmed() == bank)
                return TMainDM::toDecimal(r.value(fee));
    } catch (const std::exception&) {
    }
    return Decimal();
}

namespace {

int at(const DataPacket& p, const char* name) {
    for (int i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString text(const Row& r, int i) { return i < 0 ? QString() : r.value(i).toString(); }

} // namespace

QList<bank::LayoutRow> loadLayout(TMainDM& dm, const QString& table, const QString& bankCode) {
    const DataPacket p = dm.select(table + QStringLiteral(".forRun"), {{QStringLiteral("bank"), bankCode}});
    const bool in = table.endsWith(QStringLiteral("In"));
    QList<bank::LayoutRow> rows;
    for (const Row& r : p.rows) {
        bank::LayoutRow l;
        l.recNo = r.value(at(p, "RecNo")).toLongLong();
        l.bankCode = text(r, at(p, "BankCode")).trimmed();
        l.compCode = text(r, at(p, "CompCode")).trimmed();
        l.colSeq = r.value(at(p, "ColSeq")).toInt();
        l.colName = text(r, at(p, "ColName"));
        l.colDesc = text(r, at(p, "ColDesc")).trimmed();
        l.dataType = text(r, at(p, "DataType")).trimmed();
        l.colLength = r.value(at(p, "ColLength")).toInt();
        l.decimal = r.value(at(p, "Decimal")).toInt();
        l.colAlign = text(r, at(p, "ColAlign")).trimmed();
        l.spaceFill = text(r, at(p, "SpaceFill")).trimmed();
        l.decimalPoint = TMainDM::toBool(r.value(at(p, "DecimalPoint")));
        l.note = text(r, at(p, in ? "InDesc" : "outDesc"));
        l.dateFormat = text(r, at(p, "DateFormat")).trimmed();
        l.endStr = text(r, at(p, "EndStr"));
        rows << l;
    }
    return bank::FindBankLayout(rows, bankCode, dm.vars().CurCompCode);
}

QList<bank::AnswerCode> loadCodes(TMainDM& dm, const QString& bankCode) {
    const DataPacket p = dm.select(QStringLiteral("BK_Flags.forRun"), {{QStringLiteral("bank"), bankCode}});
    QList<bank::AnswerCode> codes;
    for (const Row& r : p.rows) {
        bank::AnswerCode c;
        c.banksCode = text(r, at(p, "BanksCode")).trimmed();
        c.bankFlag = text(r, at(p, "BankFlag")).trimmed();
        c.bkDesc = text(r, at(p, "bkDesc")).trimmed();
        c.isSucceed = TMainDM::toBool(r.value(at(p, "IsSucceed")));
        c.compCode = text(r, at(p, "CompCode")).trimmed();
        codes << c;
    }
    return bank::FindBankCodes(codes, bankCode, dm.vars().CurCompCode);
}

bank::QueryRow queryRow(const ClientDataSet& ds, int row) {
    bank::QueryRow out;
    for (int f = 0; f < ds.fieldCount(); ++f)
        out << qMakePair(ds.fieldInfo(f).def.name, ds.valueAt(row, f));
    return out;
}

int sysParamInt(TMainDM& dm, const char* name) {
    ClientDataSet* params = dm.SY_Params;
    try {
        if (!params->isActive())
            params->open();
        if (params->isEmpty())
            return 0;
        return TMainDM::toInt(params->fieldByName(QString::fromLatin1(name)).value());
    } catch (const std::exception&) {
        return 0;
    }
}

bool sysParamOn(TMainDM& dm, const char* name) { return sysParamInt(dm, name) != 0; }

} // namespace aq::bankrun
