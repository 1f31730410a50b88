/*
 * Gives the bank windows their common controls and reads: combo boxes and radio groups, the bank
 * list, layouts, answer codes, unpaid rows and system parameters, plus a small reader for Office
 * Open XML workbooks. Server data arrives as packets whose columns are, outside unpaidRowsOfBank,
 * found by name with case ignored, and is copied into plain structures. fillBanks stores the bank
 * code as item data, which bankOf hands back later. Failures are swallowed with a default, shown
 * through the message seam or left to the caller, depending on the function. readWorkbook unpacks
 * the zip with zlib, then parses the shared strings before the sheet that refers to them.
 */
#include "MainFrm/bank/BankRunParts.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <stdexcept>
#include <zlib.h>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace aq::bankrun {

QStringList accountKinds() {
    return {QStringLiteral("全部"), QStringLiteral("单位(对公)"), QStringLiteral("个人(对私)")};
}

QComboBox* makeKindBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cmbKind"));
    box->addItems(accountKinds());
    return box;
}

// The group itself is no widget, so the visible part is a QGroupBox made beside it under the same
// parent; the heir or window places it through box(). Button ids are the list positions, which is
// what lets itemIndex() return checkedId() directly.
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
    // The first item starts out checked. With an empty list there is no button 0, nothing is
    // checked and itemIndex() gives -1.
    setItemIndex(0);
}

// An index without a button is ignored and the present choice stays, so -1 does not clear the
// group.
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

void fillBanks(TMainDM& dm, QComboBox& box, ClientDataSet* banks) {
    box.clear();
    // The blank first entry carries an empty code, so bankOf answers empty until the operator
    // picks a bank, and requireBank can refuse.
    box.addItem(QString(), QString());
    try {
        const DataPacket p = dm.select(QStringLiteral("Cache.BK_Banks"));
        if (banks) {
            banks->close();
            banks->openFromPacket(p);
        }
        // Positions are looked up once, before the rows are walked, because the packet's column
        // order is not relied on.
        int code = -1, name = -1;
        for (int i = 0; i < p.fields.size(); ++i) {
            if (p.fields[i].name.compare(QStringLiteral("BankCode"), Qt::CaseInsensitive) == 0)
                code = i;
            if (p.fields[i].name.compare(QStringLiteral("BankName"), Qt::CaseInsensitive) == 0)
                name = i;
        }
        for (const Row& r : p.rows) {
            // Both parts are trimmed: code "01 " and name "ABC " show as "01 ABC", with "01" as
            // the item's data.
            const QString c = r.value(code).toString().trimmed();
            box.addItem(c + u' ' + r.value(name).toString().trimmed(), c);
        }
    } catch (const std::exception&) {
        // No list: the box stays empty and the run refuses "请选择银行代码!".
    }
}

void addBankNames(ClientDataSet& list, ClientDataSet& banks) {
    list.addLookupField(QStringLiteral("BankNames"), FieldType::String, QStringLiteral("BankCode"), &banks,
                        QStringLiteral("BankCode"), QStringLiteral("BankName"), QStringLiteral("银行名称"));
}

void readReport(TMainDM& dm, MessageSeam& messages, ClientDataSet& list, const QString& procedure,
                const QVariantList& arguments) {
    try {
        // The call comes before the list is touched, so its old rows are given up only once an
        // answer has arrived.
        const CallResult r = dm.connection().callProcedure(procedure, arguments);
        list.close();
        // A filter left from the previous report would hide rows of the new one.
        list.setFiltered(false);
        list.openFromPacket(r.data);
    } catch (const ConnectionLost&) {
        // A lost connection is not a refusal of this report; it goes on to the caller instead of
        // being shown here.
        throw;
    } catch (const std::exception& e) {
        ShowPlain(messages, exceptionText(e));
    }
}

// The result holds zero-based row positions as valueAt takes them, not record numbers, so it is
// good only until the list is reopened or its rows change place. Example: rows 1 and 3 are ticked
// with Succeed "A" and "B"; status "B" gives [3], an empty status gives [1, 3].
QList<int> tickedRows(const ClientDataSet& list, const QString& status) {
    QList<int> out;
    if (!list.isActive())
        return out;
    const int tick = list.fieldIndex(QStringLiteral("Selected"));
    const int state = list.fieldIndex(QStringLiteral("Succeed"));
    for (int r = 0; r < list.recordCount(); ++r)
        if (TMainDM::toBool(list.valueAt(r, tick)) &&
            (status.isEmpty() || list.valueAt(r, state).toString().trimmed() == status))
            out << r;
    return out;
}

QString bankOf(const QComboBox& box) { return box.currentData().toString().trimmed(); }

// Column 0 of the statement must be the customer and column 1 the row number, as they are read by
// position. Nothing is sorted here, so the ascending order within a customer has to come from the
// statement. Example: (C1, 5), (C1, 8), (C2, 6) becomes C1 = "5;8" and C2 = "6".
QHash<QString, QString> unpaidRowsOfBank(TMainDM& dm, const char* table, const QString& bank) {
    const DataPacket p = dm.select(QString::fromLatin1(table) + QStringLiteral(".unpaidOfBank"),
                                   {{QStringLiteral("company"), dm.vars().CurCompCode}, {QStringLiteral("bank"), bank}});
    // Numbers are gathered as lists first, so that join puts ";" between them and none at the end.
    QHash<QString, QStringList> ids;
    for (const Row& r : p.rows)
        ids[TMainDM::toText(r.value(0)).trimmed()] << TMainDM::toText(r.value(1));
    QHash<QString, QString> out;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        out.insert(it.key(), it.value().join(u';'));
    return out;
}

// The first row with this code wins. `bank` is compared as given while the stored code is trimmed,
// so pass a trimmed code, as bankOf returns it. An unknown bank and a failed read both give a
// default Decimal, which the caller cannot tell from each other.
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

// Position of a column by name, -1 when the packet has none. Case is ignored, as the names asked
// for are themselves mixed, such as "outDesc" beside "InDesc".
int at(const DataPacket& p, const char* name) {
    for (int i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Turns the -1 that at() gives for an absent column into an empty text, so an optional column does
// not need a check at each use.
QString text(const Row& r, int i) { return i < 0 ? QString() : r.value(i).toString(); }

} // namespace

// Copies the rows of the table's ".forRun" statement field by field, then lets FindBankLayout
// choose among them for the bank and the session's company. An exception from the read goes to the
// caller.
QList<bank::LayoutRow> loadLayout(TMainDM& dm, const QString& table, const QString& bankCode) {
    const DataPacket p = dm.select(table + QStringLiteral(".forRun"),
                                 {{QStringLiteral("bank"), bankCode}, {QStringLiteral("company"), dm.vars().CurCompCode}});
    // The direction is told from the table name and decides only the note column: "BK_FormatIn"
    // reads InDesc, "BK_FormatOut" reads outDesc.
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
        // Kept as stored, like ColName and the note: trimming would lose a terminator made of
        // white space.
        l.endStr = text(r, at(p, "EndStr"));
        rows << l;
    }
    return bank::FindBankLayout(rows, bankCode, dm.vars().CurCompCode);
}

// Works like loadLayout: the rows are copied, and FindBankCodes makes the choice by bank and
// company. A failed read is thrown to the caller.
QList<bank::AnswerCode> loadCodes(TMainDM& dm, const QString& bankCode) {
    const DataPacket p = dm.select(QStringLiteral("BK_Flags.forRun"),
                                 {{QStringLiteral("bank"), bankCode}, {QStringLiteral("company"), dm.vars().CurCompCode}});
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

// Pairs of field name and value in the dataset's field order. `row` is zero-based, and the values
// come by position, so the dataset's current record plays no part.
bank::QueryRow queryRow(const ClientDataSet& ds, int row) {
    bank::QueryRow out;
    for (int f = 0; f < ds.fieldCount(); ++f)
        out << qMakePair(ds.fieldInfo(f).def.name, ds.valueAt(row, f));
    return out;
}

// SY_Params is opened on first use and left open, so later calls read the loaded record. An empty
// table, an unknown name and a failed open all give 0, which looks the same as a parameter set to
// 0.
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

namespace {

// Reads four bytes lowest first, whatever the machine's own byte order: 50 4B 05 06 gives
// 0x06054b50. A read that would pass either end throws, so unzip can follow offsets taken from the
// file without checking each one itself.
quint32 le32(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 4 > b.size())
        throw std::runtime_error("truncated workbook");
    // Unsigned bytes are needed here; a signed char of 0x80 or more would extend its sign into the
    // higher bytes.
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 2 > b.size())
        throw std::runtime_error("truncated workbook");
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// The named entries of a zip archive, inflated.
QMap<QString, QByteArray> unzip(const QByteArray& zip, const QStringList& wanted) {
    // The end-of-directory record is 22 bytes long plus an optional comment, so it is searched
    // backwards from the last place it can start. A file shorter than 22 bytes starts below zero
    // and is refused.
    qsizetype end = zip.size() - 22;
    while (end >= 0 && le32(zip, end) != 0x06054b50)
        --end;
    if (end < 0)
        throw std::runtime_error("not a workbook");
    // The record gives the number of entries at offset 10 and the start of the central directory
    // at offset 16.
    const int entries = le16(zip, end + 10);
    qsizetype at = le32(zip, end + 16);
    QMap<QString, QByteArray> out;
    for (int i = 0; i < entries; ++i) {
        if (le32(zip, at) != 0x02014b50)
            throw std::runtime_error("bad workbook directory");
        const int method = le16(zip, at + 10);
        // Sizes are taken from the directory because a local header may hold zeros there when the
        // archive was written as a stream.
        const quint32 packed = le32(zip, at + 20), size = le32(zip, at + 24);
        const int nameLen = le16(zip, at + 28), extraLen = le16(zip, at + 30), commentLen = le16(zip, at + 32);
        const quint32 local = le32(zip, at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLen));
        // Moves on before the name is tested, so that `continue` lands on the next entry. For
        // "xl/worksheets/sheet1.xml" (24 bytes) without extra field or comment the step is 46 + 24
        // = 70.
        at += 46 + nameLen + extraLen + commentLen;
        if (!wanted.contains(name))
            continue;
        // The local header has its own name and extra lengths, and its extra field may differ from
        // the directory's, so the data start is worked out from these. A header at 0 with a
        // 24-byte name and no extra field puts the data at 54.
        const qsizetype data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        // The unpacked size is a claim made by the file, so it is limited to 256 MiB before a
        // buffer of that size is allocated.
        if (data + qsizetype(packed) > zip.size() || size > 256u * 1024 * 1024)
            throw std::runtime_error("bad workbook entry");
        const QByteArray raw = zip.mid(data, packed);
        // Method 0 is stored as is, method 8 is deflate; another method ends in an exception.
        if (method == 0) {
            out.insert(name, raw);
            continue;
        }
        if (method != 8)
            throw std::runtime_error("unknown workbook compression");
        QByteArray plain(qsizetype(size), '\0');
        z_stream z{};
        // Negative window bits select raw deflate: zip entries carry no zlib header or checksum,
        // and a positive value would fail on the first bytes.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            throw std::runtime_error("inflate");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
        z.avail_in = uInt(raw.size());
        z.next_out = reinterpret_cast<Bytef*>(plain.data());
        z.avail_out = uInt(plain.size());
        // The whole input and an output buffer of the declared size are given at once, so a single
        // call must reach the stream's end. Data that is cut short or unpacks to more than
        // declared gives another code and is refused below.
        const int rc = inflate(&z, Z_FINISH);
        // Released before the result is looked at, so the throw does not leak zlib's state.
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            throw std::runtime_error("bad workbook data");
        out.insert(name, plain);
    }
    return out;
}

// Reads the letters of a cell reference as a number with digits A=1 to Z=26: "A1" gives 1, "Z9"
// gives 26, "AB12" gives 1 * 26 + 2 = 28. A reference without leading letters gives 0, which
// readWorkbook drops.
int columnOf(const QString& ref) {
    int col = 0;
    for (QChar c : ref) {
        if (!c.isLetter())
            break;
        col = col * 26 + (c.toUpper().unicode() - 'A' + 1);
    }
    return col;
}

} // namespace

// Takes two passes, because cells may hold only an index into the shared strings. The part is
// chosen by the fixed name sheet1.xml; the workbook's own list of sheets is not consulted.
QMap<int, QMap<int, QString>> readWorkbook(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open");
    const QString sheetName = QStringLiteral("xl/worksheets/sheet1.xml");
    const QString stringsName = QStringLiteral("xl/sharedStrings.xml");
    const auto parts = unzip(f.readAll(), {sheetName, stringsName});
    // Only the sheet is required. A workbook without shared strings is accepted: the first pass
    // then finds nothing and `strings` stays empty.
    if (!parts.contains(sheetName))
        throw std::runtime_error("no sheet");
    QStringList strings;
    {
        QXmlStreamReader x(parts.value(stringsName));
        QString current;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
                // Formatted text is split into several runs, each with its own t element, so they
                // are joined: "AB" and "C" make one string "ABC".
                current += x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                // Appended even when empty, since cells refer to a string by its position in this
                // list.
                strings << current;
                inSi = false;
            }
        }
    }
    QMap<int, QMap<int, QString>> cells;
    QXmlStreamReader x(parts.value(sheetName));
    int row = 0, col = 0;
    QString type, value;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            row = x.attributes().value(QLatin1String("r")).toInt();
        } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
            col = columnOf(x.attributes().value(QLatin1String("r")).toString());
            type = x.attributes().value(QLatin1String("t")).toString();
            // Without this a cell that has no value of its own would take the text of the one
            // before it.
            value.clear();
        } else if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            // A v element holds a number, a result or a string index; a t element holds text
            // written directly in the cell.
            value += x.readElementText();
        } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
            // Type "s" means the value is a zero-based index: "2" is replaced by the third shared
            // string. An index past the end gives an empty text.
            if (type == QLatin1String("s"))
                value = strings.value(value.toInt());
            // An element without a value is stored as an empty text, while a cell the sheet leaves
            // out has no key at all. Cells without a usable reference are skipped.
            if (row > 0 && col > 0)
                cells[row][col] = value;
        }
    }
    // The loop also ends on malformed XML, so this check keeps half a sheet from being returned as
    // a whole one.
    if (x.hasError())
        throw std::runtime_error("bad sheet");
    return cells;
}

} // namespace aq::bankrun
