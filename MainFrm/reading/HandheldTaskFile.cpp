/*
 * Writes and reads the DBF task table exchanged with a handheld, and turns the rows read back into
 * upload text. taskColumns() gives the layout: createTemplate() builds an empty table from it,
 * installTemplates() puts one in place for each maker, writeTaskFile() copies a template and
 * appends a record per task, and readTaskFile() demands the same columns back. Values go through
 * Writer, which finds columns by name and stops at the first value it cannot store. Errors are
 * returned as text, an empty one meaning success, with shapelib's last message of the current
 * thread added where there is one.
 */
#include "MainFrm/reading/HandheldTaskFile.h"

#include "platform/common/AppPaths.h"
#include "platform/common/Gbk.h"
#include "platform/common/PlainText.h"
#include "platform/money/Exact.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <shapefil.h>

namespace aq::handheld {

namespace {

// shapelib reports its errors through a hook; the last one becomes part of
// our own error text instead of going to standard error.
thread_local QString t_lastShapelibError;

// Built on the first call and shared by the handles opened here; the Error callback stores into
// the calling thread's own variable, so threads do not mix their messages.
SAHooks* quietHooks() {
    static SAHooks hooks = [] {
        SAHooks h;
        SASetupDefaultHooks(&h);
        // Replaced after the defaults are filled in, which would otherwise overwrite it.
        h.Error = [](const char* message) {
            t_lastShapelibError = QString::fromLocal8Bit(message ? message : "");
        };
        return h;
    }();
    return &hooks;
}

QString withReason(const QString& text) {
    return t_lastShapelibError.isEmpty() ? text : text + QStringLiteral(": ") + t_lastShapelibError;
}

// Pads on the left to the column's width. An empty result means the number does not fit: 8
// characters in a width of 10 get two leading blanks, 11 characters give the empty array.
QByteArray numberText(const Decimal& d, int width, int decimals) {
    const QByteArray t = d.toString(decimals).toLatin1();
    return t.size() > width ? QByteArray() : QByteArray(width - t.size(), ' ') + t;
}

// An invalid date becomes an empty text, not an error; a valid one takes 10 characters, the width
// of the date columns.
QByteArray dateText(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyy.MM.dd")).toLatin1() : QByteArray();
}

// Appends records by column name; each column's place, type and width are
// looked up once per file.
struct Writer {
    // writeTaskFile() fills this aggregate by position (handle, row, error, places, customer), so
    // a member added or moved here changes that initializer too.
    DBFHandle h;
    int row;
    QString error;
    struct Place {
        // index stays -1 for a column the table lacks, which put() reports.
        int index = -1, width = 0, decimals = 0;
        bool text = false;
    };
    QHash<QByteArray, Place> places;

    Place place(const char* column) {
        const QByteArray key(column);
        auto it = places.find(key);
        if (it != places.end())
            return *it;
        Place p;
        p.index = DBFGetFieldIndex(h, column);
        if (p.index >= 0)
            p.text = DBFGetFieldInfo(h, p.index, nullptr, &p.width, &p.decimals) == FTString;
        // Missing columns are remembered as well, so they are not searched for again.
        places.insert(key, p);
        return p;
    }
    bool put(const char* column, const Place& p, const QByteArray& bytes) {
        if (p.index < 0) {
            error = QStringLiteral("数据结构文件缺少字段%1").arg(QString::fromLatin1(column));
            return false;
        }
        // Only text may be cut. A number that lost digits would still read as a number, so it
        // keeps its length and fails the width check below.
        const QByteArray v = p.text ? bytes.left(p.width) : bytes;
        if (v.size() > p.width) {
            error = QStringLiteral("字段%1的值[%2]超过宽度%3")
                        .arg(QString::fromLatin1(column), QString::fromLatin1(bytes))
                        .arg(p.width);
            return false;
        }
        // Stores the bytes as they are, so the padding and rounding done here reach the file
        // without shapelib formatting the number again.
        if (!DBFWriteAttributeDirectly(h, row, p.index, const_cast<char*>(v.constData()))) {
            error = withReason(QStringLiteral("写入字段%1失败").arg(QString::fromLatin1(column)));
            return false;
        }
        return true;
    }
    bool put(const char* column, const QByteArray& bytes) { return put(column, place(column), bytes); }
    QString customer; ///< the task's customer, for messages
    bool text(const char* column, const QString& t) {
        // One field of one record the handheld shows on one line: a line
        // break or another control character, or a character GBK lacks,
        // would reach it as something else.
        if (const QString why = fileFieldProblem(t, {}, true); !why.isEmpty()) {
            error = QStringLiteral("用户编号[%1]的字段%2%3,不能写入抄表任务文件")
                        .arg(customer.trimmed(), QString::fromLatin1(column), why);
            return false;
        }
        const Place p = place(column);
        // A missing column has width 0 at this point; put() tests the index first and so reports
        // the column, not the text.
        return put(column, p, gbkCut(t, p.width));
    }
    bool number(const char* column, const Decimal& d) {
        const Place p = place(column);
        // The column may declare more decimals than Decimal carries; the smaller count is used for
        // both rounding and printing.
        const int places = std::min(p.decimals, Decimal::kScale);
        // Rounding comes before the width test because it can add a digit: 9999999999.6 without
        // decimals becomes 11 digits and no longer fits 10. For a missing column the text stays
        // empty and put() names the fault.
        const QByteArray t = p.index < 0 ? QByteArray() : numberText(d.rounded(places), p.width, places);
        if (p.index >= 0 && t.isEmpty()) {
            error = QStringLiteral("字段%1的值[%2]超过宽度%3")
                        .arg(QString::fromLatin1(column), d.toString())
                        .arg(p.width);
            return false;
        }
        return put(column, p, t);
    }
};

// The chain stops at the first value refused and leaves the reason in w.error. Each column of
// taskColumns() is written once, by name, so the order here is free. currqty starts out equal to
// lastqty, and recordedon and thisdate carry the same date.
bool writeTask(Writer& w, const Task& t) {
    w.customer = t.custId;
    const QByteArray thisDate = dateText(t.thisDate);
    return w.put("recordedon", thisDate) && w.text("meterid", t.meterNo) && w.text("custcode", t.custId) &&
           w.text("custname", t.fullName) && w.text("custaddr", t.address) && w.text("custtel", t.phone) &&
           w.text("custkind", t.wrName) && w.text("metercalib", t.caliberCode) && w.number("states", 0) &&
           w.number("luseqty", Decimal(int64_t(comparisonQuantity(t.avgTon)))) &&
           w.number("lastqty", t.lastTon) && w.number("currqty", t.lastTon) && w.number("addqty", t.addTon) &&
           w.number("waterprice", t.wrPrice) && w.number("pollprice", t.prPrice) &&
           w.number("addprice", t.arPrice1) && w.number("change", 0) && w.number("oldlast", 0) &&
           w.number("newfirst", 0) && w.number("maxqty", t.maxTon) && w.number("qty", 0) &&
           w.number("flag", 0) && w.put("lastdate", dateText(t.lastDate)) &&
           w.number("mlast", t.minusLastTon) && w.number("mthis", t.minusThisTon) &&
           w.number("big", t.isBig ? 1 : 0) && w.put("thisdate", thisDate) &&
           w.number("irecno", Decimal(int64_t(t.recNo))) && w.text("bsh", t.productNo.trimmed()) &&
           w.text("recordno", t.recordNo);
}

// Put together byte by byte, so neither the machine's byte order nor the alignment of p matters:
// 10 27 00 00 (hex) gives 10000.
quint32 le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}

// The header's own figures against the file: a table cut short, a header
// that points outside the file or fields that do not make up the record.
QString checkHeader(const QString& path, int* recordLengthOut = nullptr) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("无法打开文件: %1").arg(f.errorString());
    const QByteArray head = f.read(32);
    const qint64 size = f.size();
    if (head.size() < 32)
        return QStringLiteral("文件太短,不是DBF表");
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    const uchar version = p[0];
    if (version != 0x03 && version != 0x83 && version != 0x30 && version != 0xF5 && version != 0x8B)
        return QStringLiteral("文件头标志[%1]不是DBF表").arg(version, 2, 16, QLatin1Char('0'));
    const quint32 records = le32(p + 4);
    const quint16 headerLength = le16(p + 8);
    const quint16 recordLength = le16(p + 10);
    // 65 bytes is the least a table with one field needs: 32 fixed, 32 for the field and the end
    // mark. A record holds at least its deletion mark and one byte.
    if (headerLength < 65 || headerLength > size || recordLength < 2)
        return QStringLiteral("文件头长度不正确");
    // Computed in 64 bits, as a damaged record count could wrap a 32 bit product. A task table
    // with a 993 byte header and 10 records of 422 bytes needs 5213 bytes; a longer file passes,
    // since an end mark may follow.
    if (qint64(headerLength) + qint64(records) * recordLength > size)
        return QStringLiteral("文件不完整: 应有%1条记录").arg(records);
    if (recordLengthOut)
        *recordLengthOut = recordLength;
    return {};
}

} // namespace

// The order matters beyond the file: readTaskFile() pairs position i with its own list of 30
// targets, so a column added, removed or moved has to be changed there too. Widths count bytes,
// including sign and decimal point; 10 with 4 decimals reaches 99999.9999.
const std::vector<Column>& taskColumns() {
    static const std::vector<Column> columns{
        {"recordedon", 'C', 10, 0}, {"meterid", 'C', 18, 0},    {"custcode", 'C', 10, 0},
        {"custname", 'C', 50, 0},   {"custaddr", 'C', 100, 0},  {"custtel", 'C', 16, 0},
        {"custkind", 'C', 10, 0},   {"metercalib", 'C', 10, 0}, {"states", 'N', 4, 0},
        {"luseqty", 'N', 10, 0},    {"lastqty", 'N', 10, 0},    {"currqty", 'N', 10, 0},
        {"addqty", 'N', 10, 0},     {"waterprice", 'N', 10, 4}, {"pollprice", 'N', 10, 4},
        {"addprice", 'N', 10, 4},   {"change", 'N', 1, 0},      {"oldlast", 'N', 10, 0},
        {"newfirst", 'N', 10, 0},   {"maxqty", 'N', 10, 0},     {"qty", 'N', 10, 0},
        {"flag", 'N', 1, 0},        {"lastdate", 'C', 10, 0},   {"mlast", 'N', 10, 0},
        {"mthis", 'N', 10, 0},      {"big", 'N', 1, 0},         {"thisdate", 'C', 10, 0},
        {"irecno", 'N', 10, 0},     {"bsh", 'C', 20, 0},        {"recordno", 'C', 10, 0},
    };
    return columns;
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
qint64 comparisonQuantity(const Decimal& avgTon) {
    return money::roundHalfEven(Exact(avgTon)).toDecimal().toInt64();
}

// Replaces whatever is at path. When a field cannot be added the incomplete file stays behind, and
// installTemplates() deletes it.
QString createTemplate(const QString& path) {
    t_lastShapelibError.clear();
    QFile::remove(path);
    DBFHandle h = DBFCreateLL(QFile::encodeName(path).constData(), nullptr, quietHooks());
    if (!h)
        return withReason(QStringLiteral("无法建立数据结构文件%1").arg(path));
    // shapelib tells numbers apart by decimals, FTDouble with and FTInteger without, and stores
    // both as type N.
    for (const Column& c : taskColumns())
        if (DBFAddField(h, c.name, c.type == 'C' ? FTString : (c.decimals ? FTDouble : FTInteger), c.width,
                        c.decimals) < 0) {
            DBFClose(h);
            return withReason(QStringLiteral("无法建立字段%1").arg(QString::fromLatin1(c.name)));
        }
    DBFClose(h);
    return {};
}

// appPath is joined to Q6 without a separator, so it has to end in one.
QString templatePath(const QString& appPath, int maker) {
    return maker == 0 ? AppPaths(appPath).htDir() + QStringLiteral("recordda.dbf")
                      : appPath + QStringLiteral("Q6/recordda.dbf");
}

QString installTemplates(const QString& appPath) {
    for (int maker : {0, 1}) {
        const QString path = templatePath(appPath, maker);
        // A template already there is kept unread, so a change to taskColumns() does not reach
        // existing installations.
        if (QFileInfo::exists(path))
            continue;
        const QFileInfo target(path);
        if (!QDir().mkpath(target.absolutePath()))
            return QStringLiteral("无法建立文件夹%1").arg(target.absolutePath());
        // Written beside it first: a half-written template is never taken
        // for one. (The dBASE library names its file ".dbf" whatever it is given.)
        const QString part = target.absolutePath() + QStringLiteral("/") + target.completeBaseName() +
                             QStringLiteral(".part.dbf");
        if (QString error = createTemplate(part); !error.isEmpty()) {
            QFile::remove(part);
            return error;
        }
        // QFile::rename does not overwrite: it also fails when another process has put the
        // template there meanwhile, which is no error as long as the file exists.
        if (!QFile::rename(part, path)) {
            QFile::remove(part);
            if (!QFileInfo::exists(path))
                return QStringLiteral("无法建立数据结构文件%1").arg(path);
        }
    }
    return {};
}

QString writeTaskFile(const QString& templatePath, const QString& target, const QList<Task>& tasks,
                      const std::function<void(int, int)>& progress) {
    t_lastShapelibError.clear();
    // Checked before the target is touched, so a bad template does not cost the user an existing
    // task file.
    if (const QString bad = checkHeader(templatePath); !bad.isEmpty())
        return QStringLiteral("数据结构文件不正确: ") + bad;
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return QStringLiteral("无法覆盖文件%1").arg(target);
    if (!QFile::copy(templatePath, target))
        return QStringLiteral("无法复制数据结构文件到%1").arg(target);
    // The copy inherits the template's permissions; a read-only template would give a target that
    // cannot be opened for writing.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    DBFHandle h = DBFOpenLL(QFile::encodeName(target).constData(), "r+b", quietHooks());
    if (!h) {
        QFile::remove(target);
        return withReason(QStringLiteral("无法打开数据文件%1").arg(target));
    }
    const QDate today = QDate::currentDate();
    // shapelib counts the year from 1900, so 2024 is passed as 124.
    DBFSetLastModifiedDate(h, today.year() - 1900, today.month(), today.day());
    // Writing to the row equal to the record count makes shapelib append a record; an empty
    // template starts at row 0.
    Writer w{h, DBFGetRecordCount(h), {}, {}, {}};
    int n = 0;
    for (const Task& t : tasks) {
        if (!writeTask(w, t)) {
            // Closed first, then deleted: one refused value drops the whole file, so no task list
            // with customers missing is left to send.
            DBFClose(h);
            QFile::remove(target);
            return w.error;
        }
        ++w.row;
        ++n;
        // Called after each record: three tasks give (1, 3), (2, 3), (3, 3), and an empty list
        // gives no call.
        if (progress)
            progress(n, int(tasks.size()));
    }
    // shapelib keeps the last record and the new record count in memory until the close, so the
    // file is complete only after this.
    DBFClose(h);
    return {};
}

ReadResult readTaskFile(const QString& path) {
    ReadResult out;
    t_lastShapelibError.clear();
    int recordLength = 0;
    if (const QString bad = checkHeader(path, &recordLength); !bad.isEmpty()) {
        out.error = bad;
        return out;
    }
    DBFHandle h = DBFOpenLL(QFile::encodeName(path).constData(), "rb", quietHooks());
    if (!h) {
        out.error = withReason(QStringLiteral("无法打开DBF表"));
        return out;
    }
    // Starts at 1 for the deletion mark before each record's fields. The 30 task columns add up to
    // 421, which gives a record length of 422.
    int sum = 1;
    for (int i = 0; i < DBFGetFieldCount(h); ++i) {
        int w = 0;
        DBFGetFieldInfo(h, i, nullptr, &w, nullptr);
        sum += w;
    }
    if (sum != recordLength) {
        DBFClose(h);
        out.error = QStringLiteral("字段宽度与记录长度不符");
        return out;
    }
    // Maps a position in taskColumns() to the file's own column, so a table with extra or
    // reordered columns can still be read.
    std::vector<int> index;
    QStringList missing;
    for (const Column& c : taskColumns()) {
        index.push_back(DBFGetFieldIndex(h, c.name));
        if (index.back() < 0)
            missing << QString::fromLatin1(c.name);
    }
    if (!missing.isEmpty()) {
        DBFClose(h);
        out.error = QStringLiteral("不是抄表任务文件,缺少字段: %1").arg(missing.join(u','));
        return out;
    }
    const auto value = [&](int row, int column) {
        // The pointer refers to a buffer shapelib uses again at the next read, so the text is
        // decoded into a string of its own at once.
        const char* raw = DBFReadStringAttribute(h, row, index[size_t(column)]);
        return raw ? gbkDecode(QByteArrayView(raw)).trimmed() : QString();
    };
    for (int r = 0; r < DBFGetRecordCount(h); ++r) {
        if (DBFIsRecordDeleted(h, r))
            continue;
        Reading x;
        // Targets in the order of taskColumns(); nullptr marks a column that has to exist but is
        // not taken over, such as luseqty or bsh. The count of 30 in the loop below has to match
        // both lists.
        QString* fields[] = {&x.recordedOn, &x.meterId,    &x.custCode,  &x.custName, &x.custAddr, &x.custTel,
                             &x.custKind,   &x.meterCalib, &x.states,    nullptr,     &x.lastQty,  &x.currQty,
                             &x.addQty,     &x.waterPrice, &x.pollPrice, nullptr,     nullptr,     nullptr,
                             nullptr,       nullptr,       &x.qty,       &x.flag,     &x.lastDate, &x.mLast,
                             &x.mThis,      nullptr,       &x.thisDate,  &x.irecNo,   nullptr,     nullptr};
        for (int c = 0; c < 30; ++c)
            if (fields[c])
                *fields[c] = value(r, c);
        out.rows << x;
    }
    DBFClose(h);
    return out;
}

// One line per reading, twelve values without a heading, so their order alone tells the receiver
// what they are. No rows give an empty text.
QString uploadText(const QList<Reading>& rows) {
    QString out;
    // A tab or line break inside a value would shift the columns or split the row, so each becomes
    // a blank.
    const auto clean = [](QString s) {
        return s.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    };
    for (const Reading& r : rows) {
        const QStringList values{r.meterId,  r.irecNo,  r.flag,    r.states, r.lastDate, r.recordedOn,
                                 r.thisDate, r.lastQty, r.currQty, r.mLast,  r.mThis,    r.addQty};
        QStringList cleaned;
        for (const QString& v : values)
            cleaned << clean(v);
        out += cleaned.join(u'\t');
        out += u'\n';
    }
    return out;
}

// Replaces characters one for one, so a/b:c becomes a_b_c; an empty text stays empty.
QString safeFileName(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            out += u'_';
        else
            out += c;
    }
    // Both consist of allowed characters but name folders, so they are replaced whole.
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        out = QStringLiteral("_");
    return out;
}

} // namespace aq::handheld
