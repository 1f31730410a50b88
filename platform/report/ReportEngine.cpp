/*
 * Turns a report document and its datasets into a paginated PreparedReport. prepare() runs one
 * pass: compile() parses the texts and binds bands to sources, groups and aggregate slots, then
 * startPage(), runData() and finishPage() fill the pages. A band goes through build(), which
 * evaluates its objects into an Instance with band-relative coordinates, then through place(),
 * which breaks pages, and in the end through finishPage(), which moves the objects to page
 * coordinates and hands the page over. Expressions read their data back through Impl as their
 * ExprContext, so the dataset cursors, curSource and the peek fields decide what a name means at
 * that moment. compile() has to come first, since the other steps use the pointers and slot
 * numbers it sets up.
 */
#include "platform/report/ReportEngine.h"

#include "platform/common/Decimal.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/BigCurrNum.h"
#include "platform/report/Expression.h"
#include "platform/report/ReportError.h"
#include "platform/report/TextMetrics.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QTextDocument>
#include <QTime>
#include <deque>

namespace aq::report {

// The names have to match the ones nameValue() answers. fieldDisplay() consults this list too, so
// that an unqualified DATE stays the system variable even when a dataset has a field of that name.
QStringList systemVariables()
{
    return {QStringLiteral("PAGE#"), QStringLiteral("TOTALPAGES"), QStringLiteral("LINE#"), QStringLiteral("DATE"),
            QStringLiteral("TIME")};
}

namespace {

// Stands for the page count until the last page is known.
const QString kTotalPagesMark = QStringLiteral("\x01TOTALPAGES\x01");
// Slack for comparing heights and widths. Without it, a row that fills the page exactly could be
// pushed to the next one by a rounding error in the running sum of y.
constexpr double kEps = 0.001;

// Running state of one aggregate call. One add() serves every kind, so count means rows or usable
// values depending on the kind, and min and max stay invalid until a first value arrives.
struct Accum {
    AggregateKind kind = AggregateKind::Sum;
    Decimal sum;
    qint64 count = 0;
    QVariant min, max;

    void reset()
    {
        sum = Decimal();
        count = 0;
        min = max = QVariant();
    }
    void add(const QVariant& v, bool rowCount)
    {
        // Has to come before the null test: for COUNT() without an argument the caller passes an
        // invalid value, which would be skipped below.
        if (rowCount) {
            ++count;
            return;
        }
        // Nulls take no part in an aggregate. For 10, null, 20 the average is 30 / 2 = 15, not 30
        // / 3 = 10.
        if (!v.isValid() || v.isNull())
            return;
        switch (kind) {
        case AggregateKind::Sum:
        case AggregateKind::Avg:
            // A value that does not convert to a number adds to neither sum nor count, so Avg
            // divides by exactly the values it has summed.
            if (const auto n = toNumber(v)) {
                sum += *n;
                ++count;
            }
            break;
        case AggregateKind::Count:
            ++count;
            break;
        case AggregateKind::Min:
            if (!min.isValid() || compareValues(v, min) < 0)
                min = v;
            break;
        case AggregateKind::Max:
            if (!max.isValid() || compareValues(v, max) > 0)
                max = v;
            break;
        }
    }
    QVariant result() const
    {
        switch (kind) {
        case AggregateKind::Sum: return QVariant::fromValue(sum);
        case AggregateKind::Count: return QVariant::fromValue(Decimal(int64_t(count)));
        // With nothing counted the average is an invalid value, which also avoids a division by
        // zero.
        case AggregateKind::Avg: return count ? QVariant::fromValue(sum / Decimal(int64_t(count))) : QVariant();
        case AggregateKind::Min: return min;
        case AggregateKind::Max: return max;
        }
        return QVariant();
    }
};

// Decides where a total lives. Report and Group slots add up in their own Accum, Group ones being
// reset when their level opens and closes; Page slots are worked out in finishPage() from the rows
// that ended up on the page.
enum class Scope { Report, Page, Group };

// One aggregate call found in a text. expr points into the objects held by Impl::bands, so slots
// are valid just as long as those bands are, and compile() rebuilds both together.
struct Slot {
    const Expression* expr = nullptr;
    int aggIndex = 0;
    int targetBand = -1; // index into the document's bands
    Scope scope = Scope::Report;
    int groupLevel = -1;
    bool rowCount = false; // COUNT() without an argument
    Accum acc;
};

// An object with its text parsed once, to be evaluated for every printing of the band. src points
// into the document copy that Impl owns.
struct CompiledObject {
    const ReportObject* src = nullptr;
    TextTemplate text;
    bool single = false;      // the text is exactly one expression
    bool constant = false;
    bool deferred = false;    // reads TOTALPAGES
    int picture = -1;         // embedded picture in the pool
};

// A band bound to its source and group level. A source of -1 has two meanings, no dataset named or
// a name that was not found; noData tells them apart.
struct CompiledBand {
    const Band* band = nullptr;
    int index = -1;
    std::vector<CompiledObject> objects;
    int source = -1;          // data bands: index into the sources
    bool noData = false;      // a master data band without a dataset prints once
    Expression condition;     // group headers
    int groupLevel = -1;      // group headers and their footers
};

// One printing of a band. Its objects stay relative to the band until finishPage(), so a kept
// block can move to another page without being evaluated again.
struct Instance {
    double height = 0;
    QList<PreparedObject> objects; // band-relative
    // Pairs of slot index and value. They travel with the row, so a row moved to the next page
    // counts in that page's totals and not in those of the page it left.
    std::vector<std::pair<int, QVariant>> contributions; // page aggregates
    bool deferred = false;
    int groupHeader = -1; // the level of the group whose header this is
};

struct Placed {
    Instance inst;
    double y = 0;
};

// A bound input. ds is null when the dataset is missing or not active, and the field lookups then
// treat the source as having no fields.
struct Source {
    QString name;
    ClientDataSet* ds = nullptr;
    bool currentOnly = false;
    QHash<QString, int> fields; // lower-case name -> index
};

} // namespace

// Holds the whole state of a run and answers the names, fields and aggregates that expressions ask
// for. Compiled bands, slots and groups point at one another and into doc, so none of these may be
// moved or edited while a run is under way.
struct ReportEngine::Impl : ExprContext {
    // A copy (shared, never written): the caller's document may be a temporary.
    const ReportDocument doc;
    QList<DataSource> inputs;
    ValueProvider provider;
    // Called with the number of finished pages after each one; returning false ends the run with a
    // ReportError.
    std::function<bool(int)> progress;

    std::vector<Source> sources;
    std::deque<CompiledBand> bands; // stable addresses
    std::vector<Slot> aggSlots;

    // Evaluation state
    int curSource = -1;
    // While both are set, readField() takes this source's values from peekRow and not from the
    // cursor row. That is how the next row's group keys are read without moving the dataset.
    int peekSource = -1;
    int peekRow = -1;
    int pageNo = 0;
    qint64 lineNo = 0;
    // Set just while the page footer is built; it then points at a local vector of finishPage().
    const std::vector<QVariant>* pageValues = nullptr;

    // Pages
    std::shared_ptr<PreparedReport> out;
    PreparedPage page;
    std::vector<Placed> placed;
    // Index in placed of the first instance below the title, page header and repeated group
    // headers. Anything from here on counts as body content, which the page break rules depend on.
    size_t bodyStart = 0;
    double y = 0;
    QSet<int> deferredPages;
    bool pageDeferred = false;

    // Keeping together
    int keepDepth = 0;
    // Index in placed where the outermost kept block begins. The block runs from here to the end
    // of placed.
    size_t keepStart = 0;
    bool keepMoved = false;

    // Groups
    struct OpenGroup {
        const CompiledBand* header = nullptr;
        QVariant key;
        Instance headerCopy;
        bool open = false;
    };
    std::vector<OpenGroup> groups;

    explicit Impl(const ReportDocument& d) : doc(d) {}

    // ------------------------------------------------------------ context

    int sourceIndex(const QString& name) const
    {
        // Names compare without regard to case, and the first match wins when two sources share a
        // name.
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    // False means the source has no such field, so that the caller can go on to the next one. An
    // empty dataset in Browse state still answers true, with an invalid value, because the field
    // exists and just has no row to read.
    bool readField(int s, const QString& name, QVariant& v)
    {
        const Source& src = sources[size_t(s)];
        if (!src.ds)
            return false;
        const int idx = src.fields.value(name.toLower(), -1);
        if (idx < 0)
            return false;
        if (s == peekSource && peekRow >= 0)
            v = src.ds->valueAt(peekRow, idx);
        else if (src.ds->isEmpty() && src.ds->state() == ClientDataSet::State::Browse)
            v = QVariant();
        else
            v = src.ds->field(idx).value();
        return true;
    }

    bool fieldValue(const QString& dataSet, const QString& field, QVariant& value) override
    {
        const int s = sourceIndex(dataSet);
        return s >= 0 && readField(s, field, value);
    }

    // The order of the lookup is the rule: system variables, then the source of the band being
    // built, then the other sources in their given order, and the caller's provider last. A field
    // therefore hides a provider value of the same name.
    bool nameValue(const QString& name, QVariant& value) override
    {
        if (name.compare(QLatin1String("PAGE#"), Qt::CaseInsensitive) == 0) {
            value = QVariant::fromValue(Decimal(pageNo));
            return true;
        }
        if (name.compare(QLatin1String("TOTALPAGES"), Qt::CaseInsensitive) == 0) {
            value = kTotalPagesMark;
            return true;
        }
        if (name.compare(QLatin1String("LINE#"), Qt::CaseInsensitive) == 0) {
            value = QVariant::fromValue(Decimal(int64_t(lineNo)));
            return true;
        }
        if (name.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0) {
            value = QDate::currentDate();
            return true;
        }
        if (name.compare(QLatin1String("TIME"), Qt::CaseInsensitive) == 0) {
            value = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
            return true;
        }
        if (curSource >= 0 && readField(curSource, name, value))
            return true;
        for (size_t i = 0; i < sources.size(); ++i)
            if (int(i) != curSource && readField(int(i), name, value))
                return true;
        return provider && provider(name, value);
    }

    // slot is the index compile() wrote into the call. Page totals come from the finished values
    // while the footer is being built; other scopes give the running total as it stands now.
    QVariant aggregate(int slot) override
    {
        if (slot < 0 || slot >= int(aggSlots.size()))
            return QVariant();
        if (aggSlots[size_t(slot)].scope == Scope::Page && pageValues)
            return pageValues->at(size_t(slot));
        return aggSlots[size_t(slot)].acc.result();
    }

    // The display text of a plain field reference: the field's own format.
    bool fieldDisplay(const Expression& e, QString& text)
    {
        QString ds, name;
        if (!e.isSingleName(&ds, &name))
            return false;
        int s = -1;
        if (!ds.isEmpty()) {
            s = sourceIndex(ds);
        } else {
            if (name.startsWith(QLatin1String("PAGE#"), Qt::CaseInsensitive) || systemVariables().contains(name, Qt::CaseInsensitive))
                return false;
            // Same order as in nameValue(), so the text shown belongs to the field whose value was
            // evaluated.
            if (curSource >= 0 && sources[size_t(curSource)].ds
                && sources[size_t(curSource)].fields.contains(name.toLower()))
                s = curSource;
            else
                for (size_t i = 0; i < sources.size() && s < 0; ++i)
                    if (sources[i].ds && sources[i].fields.contains(name.toLower()))
                        s = int(i);
        }
        if (s < 0 || !sources[size_t(s)].ds)
            return false;
        const Source& src = sources[size_t(s)];
        const int idx = src.fields.value(name.toLower(), -1);
        if (idx < 0)
            return false;
        if (src.ds->isEmpty() && src.ds->state() == ClientDataSet::State::Browse)
            text.clear();
        else
            text = src.ds->field(idx).displayText();
        return true;
    }

    // ------------------------------------------------------------ compiling

    [[noreturn]] static void objectError(const Band& b, const ReportObject& o, const ReportError& e)
    {
        // Adds the band and object names, since the parser's or evaluator's own message cannot
        // tell which object the expression stands in.
        throw ReportError(ReportError::Kind::Expression,
                          QStringLiteral("栏 %1 的对象 %2：%3").arg(b.name, o.name, e.message()));
    }

    static TextTemplate parseValueText(const QString& text)
    {
        // Money, check box and picture take an expression with or without brackets.
        const QString t = text.trimmed();
        if (t.isEmpty() || t.contains(u'['))
            return TextTemplate::parse(t);
        // With the expression as the only part, compile() marks the object as single, and
        // evalValue() then returns the typed value and not a text of it.
        TextTemplate tt;
        tt.parts.append({QString(), Expression::parse(t)});
        return tt;
    }

    // The order matters: bands look up their source by name, so sources come first; slots need the
    // group level of their band, so groups are paired before slots are made.
    void compile()
    {
        sources.clear();
        for (const DataSource& in : std::as_const(inputs)) {
            Source s;
            s.name = in.name;
            // A dataset that is not active counts as unbound, so its fields are not found and a
            // data band on it prints no rows.
            s.ds = in.dataSet && in.dataSet->isActive() ? in.dataSet : nullptr;
            s.currentOnly = in.currentRecordOnly;
            if (s.ds)
                for (int i = 0; i < s.ds->fieldCount(); ++i)
                    s.fields.insert(s.ds->fieldInfo(i).def.name.toLower(), i);
            sources.push_back(std::move(s));
        }

        bands.clear();
        for (int i = 0; i < doc.bands.size(); ++i) {
            const Band& b = doc.bands[i];
            CompiledBand cb;
            cb.band = &b;
            cb.index = i;
            if (b.kind == BandKind::MasterData || b.kind == BandKind::DetailData) {
                QString name = b.dataSet;
                // A detail band without a dataset name falls back to this fixed name, so noData
                // can become true for master bands alone.
                if (name.isEmpty() && b.kind == BandKind::DetailData)
                    name = QStringLiteral("RMDBDataSet2");
                cb.noData = name.isEmpty();
                cb.source = name.isEmpty() ? -1 : sourceIndex(name);
            }
            if (b.kind == BandKind::GroupHeader) {
                try {
                    const QString c = b.condition.trimmed();
                    // Brackets around the whole condition are dropped, so [Dept] and Dept mean the
                    // same. An empty condition gives a null expression, for which groupKey()
                    // returns an invalid value on every row.
                    cb.condition = c.isEmpty() ? Expression() : Expression::parse(c.startsWith(u'[') && c.endsWith(u']') ? c.mid(1, c.size() - 2) : c);
                } catch (const ReportError& e) {
                    throw ReportError(ReportError::Kind::Expression,
                                      QStringLiteral("栏 %1 的分组条件：%2").arg(b.name, e.message()));
                }
            }
            for (const ReportObject& o : b.objects) {
                CompiledObject co;
                co.src = &o;
                try {
                    switch (o.kind) {
                    case ObjectKind::Text:
                    case ObjectKind::RichText:
                    case ObjectKind::Barcode:
                        co.text = TextTemplate::parse(o.text);
                        break;
                    case ObjectKind::Money:
                    case ObjectKind::CheckBox:
                    case ObjectKind::Picture:
                        co.text = parseValueText(o.text);
                        break;
                    default:
                        break;
                    }
                } catch (const ReportError& e) {
                    objectError(b, o, e);
                }
                // "[Total]" is single, "Sum: [Total]" is not, as it has a literal part as well.
                // Only a single expression can keep its type and its numeric value.
                co.single = co.text.parts.size() == 1 && !co.text.parts.first().expr.isNull();
                co.constant = co.text.isConstant();
                co.deferred = co.text.mentions(QStringLiteral("TOTALPAGES"));
                cb.objects.push_back(std::move(co));
            }
            bands.push_back(std::move(cb));
        }

        // Groups: headers before the first master data band, outer to inner;
        // footers after it pair with them inner to outer.
        const int master = doc.firstBand(BandKind::MasterData);
        std::vector<CompiledBand*> headers;
        std::vector<CompiledBand*> footers;
        for (CompiledBand& cb : bands) {
            if (cb.band->kind == BandKind::GroupHeader && (master < 0 || cb.index < master))
                headers.push_back(&cb);
            if (cb.band->kind == BandKind::GroupFooter && (master < 0 || cb.index > master))
                footers.push_back(&cb);
        }
        groups.assign(headers.size(), OpenGroup{});
        for (size_t i = 0; i < headers.size(); ++i) {
            headers[i]->groupLevel = int(i);
            groups[i].header = headers[i];
        }
        // With two headers at levels 0 and 1, the first footer gets 1 and the second 0. A surplus
        // footer keeps -1, which closeGroups() does not match, so it is not printed.
        for (size_t j = 0; j < footers.size() && j < headers.size(); ++j)
            footers[j]->groupLevel = int(headers.size() - 1 - j);

        // Aggregates: one slot per call, scoped by the band it stands in.
        aggSlots.clear();
        for (CompiledBand& cb : bands) {
            for (CompiledObject& co : cb.objects) {
                for (TextTemplate::Part& part : co.text.parts) {
                    if (part.expr.isNull())
                        continue;
                    auto& calls = part.expr.aggregates();
                    for (size_t k = 0; k < calls.size(); ++k) {
                        Slot s;
                        s.expr = &part.expr;
                        s.aggIndex = int(k);
                        s.acc.kind = calls[k].kind;
                        s.rowCount = !calls[k].argument;
                        // An aggregate that names no band counts the rows of the master data band.
                        // Without such a band the target is -1, which matches no row in
                        // accumulate().
                        if (calls[k].band.isEmpty()) {
                            s.targetBand = master;
                        } else {
                            s.targetBand = doc.bandIndex(calls[k].band);
                            // An unknown band stops the run here, as the slot would otherwise
                            // match no row and print an empty total without any warning.
                            if (s.targetBand < 0)
                                throw ReportError(ReportError::Kind::Expression,
                                                  QStringLiteral("栏 %1 的对象 %2：汇总的数据栏 %3 不存在")
                                                      .arg(cb.band->name, co.src->name, calls[k].band));
                        }
                        switch (cb.band->kind) {
                        case BandKind::PageHeader:
                        case BandKind::PageFooter:
                            s.scope = Scope::Page;
                            break;
                        case BandKind::GroupHeader:
                        case BandKind::GroupFooter:
                            // A header or footer that was not paired with a level has no group to
                            // reset its total, so the total runs over the report.
                            s.scope = cb.groupLevel >= 0 ? Scope::Group : Scope::Report;
                            s.groupLevel = cb.groupLevel;
                            break;
                        default:
                            s.scope = Scope::Report;
                        }
                        // The number is written back into the parsed call, and evaluation later
                        // passes it to aggregate(). It has to be taken before the slot is
                        // appended.
                        calls[k].slot = int(aggSlots.size());
                        aggSlots.push_back(s);
                    }
                }
            }
        }
    }

    // ------------------------------------------------------------ building bands

    QString evalText(const CompiledObject& co, bool html, bool* hasNumber, qint64* units)
    {
        QString result;
        for (const TextTemplate::Part& p : co.text.parts) {
            if (p.expr.isNull()) {
                result += p.literal;
                continue;
            }
            const QVariant v = p.expr.evaluate(*this);
            QString t;
            // The object's own format comes first, then the display format of the field if the
            // expression is a plain field reference, and valueText() for the rest.
            if (!co.src->format.isEmpty() || !fieldDisplay(p.expr, t))
                t = valueText(v, co.src->format);
            // The number is kept beside the text only when it is the whole content. In "No. [Id]"
            // it would stand for just a part of what is printed.
            if (co.single && hasNumber) {
                const int id = v.metaType().id();
                const bool numeric = id == qMetaTypeId<Decimal>() || id == QMetaType::Int
                    || id == QMetaType::LongLong || id == QMetaType::Double;
                if (numeric) {
                    if (const auto n = toNumber(v)) {
                        *hasNumber = true;
                        *units = n->units();
                    }
                }
            }
            // For rich text only the inserted values are escaped; the literal parts are the
            // object's own markup and have to stay as they are. A value such as "a < b" would
            // otherwise be read as a tag.
            result += html ? t.toHtmlEscaped() : t;
        }
        return result;
    }

    QVariant evalValue(const CompiledObject& co)
    {
        if (co.single)
            return co.text.parts.first().expr.evaluate(*this);
        return evalText(co, false, nullptr, nullptr);
    }

    // Evaluates a band with sourceIdx as the source for unqualified names, -1 meaning none is
    // preferred. The datasets have to stand on the row to print, because values are read here and
    // not again at output.
    Instance build(const CompiledBand& cb, int sourceIdx)
    {
        const int savedSource = curSource;
        curSource = sourceIdx;
        Instance inst;
        inst.height = cb.band->height;
        bool grew = false;
        TextMetrics metrics;
        for (const CompiledObject& co : cb.objects) {
            const ReportObject& o = *co.src;
            PreparedObject p;
            p.kind = o.kind;
            p.rect = o.rect;
            p.style = o.style;
            p.keepAspect = o.keepAspect;
            p.barcodeType = o.barcodeType;
            p.showText = o.showText;
            p.diagonalUp = o.diagonalUp;
            try {
                switch (o.kind) {
                case ObjectKind::Text:
                case ObjectKind::Money: {
                    QString text;
                    if (o.kind == ObjectKind::Money) {
                        const QVariant v = evalValue(co);
                        const auto n = toNumber(v);
                        text = n ? BigCurrNum(*n) : QString();
                        // The amount is turned into its final text here, so from now on it is laid
                        // out and drawn like any other text. A value that is no number leaves the
                        // text empty.
                        p.kind = ObjectKind::Text;
                    } else {
                        text = evalText(co, false, &p.hasNumber, &p.numberUnits);
                    }
                    const double width = o.rect.width() - 2 * kTextPadX;
                    const TextMetrics::Layout l = metrics.layout(text, o.style.font, width, o.style.wordWrap);
                    // The line breaks found by this layout are stored in the text, so they agree
                    // with the height measured from the same layout.
                    p.text = l.lines.join(u'\n');
                    const double h = l.height + 2 * kTextPadY;
                    // A text needing a height of 35 in a box of 20 makes the box 35 when it may
                    // stretch; the clip test below then finds that it fits. Without stretch the
                    // box stays 20 and clip is set.
                    if (o.stretch && h > p.rect.height() + kEps) {
                        p.rect.setHeight(h);
                        grew = true;
                    }
                    p.clip = h > p.rect.height() + kEps;
                    // Without word wrap a line can also be too wide although the height fits, so
                    // the width of each line is checked as well.
                    if (!o.style.wordWrap && !p.clip)
                        for (const QString& line : l.lines)
                            p.clip = p.clip || metrics.textWidth(line, o.style.font) > width + kEps;
                    break;
                }
                case ObjectKind::RichText: {
                    p.text = evalText(co, true, nullptr, nullptr);
                    if (o.stretch) {
                        const auto docu = TextMetrics::richText(p.text, o.style.font, o.rect.width() - 2 * kTextPadX);
                        const double h = TextMetrics::richTextHeight(*docu) + 2 * kTextPadY;
                        if (h > p.rect.height() + kEps) {
                            p.rect.setHeight(h);
                            grew = true;
                        }
                    }
                    break;
                }
                case ObjectKind::Barcode:
                    p.text = evalText(co, false, nullptr, nullptr);
                    break;
                case ObjectKind::CheckBox:
                    p.checked = isTrue(evalValue(co));
                    break;
                case ObjectKind::Picture:
                    // An embedded picture takes precedence; the expression is evaluated only when
                    // there is none. Empty bytes leave the object without a picture.
                    if (!o.picture.isEmpty()) {
                        p.picture = out->addPicture(o.picture);
                    } else if (!co.text.parts.isEmpty()) {
                        const QVariant v = evalValue(co);
                        const QByteArray bytes = v.toByteArray();
                        if (!bytes.isEmpty())
                            p.picture = out->addPicture(bytes);
                    }
                    break;
                default:
                    break;
                }
            } catch (const ReportError& e) {
                // objectError() throws, so the caller's source has to be put back before it and
                // not after.
                curSource = savedSource;
                objectError(*cb.band, o, e);
            }
            if (co.deferred)
                inst.deferred = true;
            // The designed height is a minimum. In a band of 20, an object at top 5 that stretched
            // to 30 makes the band 35.
            inst.height = std::max(inst.height, p.rect.bottom());
            inst.objects.append(std::move(p));
        }
        // A grown band gives every stretching object the band's full height,
        // so the cells of a row stay even.
        if (grew) {
            // The two lists are read by the same index, which holds because the loop above appends
            // one prepared object for each compiled one. Skipping an object there would stretch
            // the wrong ones here.
            for (int i = 0; i < inst.objects.size(); ++i)
                if (cb.objects[size_t(i)].src->stretch)
                    inst.objects[i].rect.setBottom(inst.height);
        }
        curSource = savedSource;
        return inst;
    }

    // ------------------------------------------------------------ pages

    QRectF printable() const { return doc.page.printable(); }

    const CompiledBand* firstOf(BandKind kind) const
    {
        for (const CompiledBand& cb : bands)
            if (cb.band->kind == kind)
                return &cb;
        return nullptr;
    }

    // The space is held back on every page, also on a last page that does not print the footer:
    // while rows are being placed it is not known which page will be the last.
    double footerReserve() const
    {
        const CompiledBand* f = firstOf(BandKind::PageFooter);
        return f ? f->band->height : 0.0;
    }

    double bodyBottom() const { return printable().bottom() - footerReserve(); }

    // Guards the page breaks: a new page is started only if this one has body content, so a band
    // taller than the page cannot cause an endless run of empty pages.
    bool bodyHasContent() const { return placed.size() > bodyStart; }

    // Puts a band at y without checking that it fits; that check belongs to place(). Titles, page
    // headers and moved blocks come here directly.
    void add(Instance&& inst)
    {
        placed.push_back({std::move(inst), y});
        y += placed.back().inst.height;
    }

    // carried: the instances that come over from the last page with a
    // moved block (their group headers are not printed again).
    void startPage(const std::vector<Instance>& carried = {})
    {
        ++pageNo;
        page = PreparedPage{};
        page.size = doc.page.size();
        placed.clear();
        pageDeferred = false;
        y = printable().top();
        if (pageNo == 1)
            if (const CompiledBand* t = firstOf(BandKind::ReportTitle))
                add(build(*t, -1));
        if (const CompiledBand* h = firstOf(BandKind::PageHeader))
            if (pageNo > 1 || h->band->printOnFirstPage)
                add(build(*h, -1));
        // Group headers printed again on a page their group runs on to,
        // except the ones that come over with the rows.
        if (pageNo > 1) {
            for (const OpenGroup& g : groups) {
                if (!g.open || !g.header->band->repeatOnEveryPage)
                    continue;
                bool carriedOver = false;
                for (const Instance& c : carried)
                    if (c.groupHeader == g.headerCopy.groupHeader)
                        carriedOver = true;
                if (!carriedOver) {
                    Instance copy = g.headerCopy;
                    copy.contributions.clear();
                    add(std::move(copy));
                }
            }
        }
        bodyStart = placed.size();
        // A block that already runs over a page break stays where it is.
        if (keepDepth > 0) {
            // With keepStart equal to bodyStart and keepMoved set, place() will not move this
            // block a second time. When the block overflows again, it is simply split.
            keepStart = bodyStart;
            keepMoved = true;
        }
    }

    void finishPage(bool last)
    {
        // Page aggregates: the rows placed on this page.
        std::vector<QVariant> values(aggSlots.size());
        for (size_t s = 0; s < aggSlots.size(); ++s) {
            if (aggSlots[s].scope != Scope::Page)
                continue;
            Accum a;
            a.kind = aggSlots[s].acc.kind;
            // Works from what is on the page now, which is why a block to be moved has to leave
            // placed before this method is called.
            for (const Placed& pl : placed)
                for (const auto& [slot, v] : pl.inst.contributions)
                    if (size_t(slot) == s)
                        a.add(v, aggSlots[s].rowCount);
            values[s] = a.result();
        }
        if (const CompiledBand* f = firstOf(BandKind::PageFooter)) {
            if (!last || f->band->printOnLastPage) {
                pageValues = &values;
                Instance inst = build(*f, -1);
                // values is a local vector, so the pointer has to be cleared before the method
                // ends.
                pageValues = nullptr;
                // The footer is set against the bottom edge of the printable area, not at y, so it
                // stands in the same place on a half-filled page.
                const double at = printable().bottom() - inst.height;
                placed.push_back({std::move(inst), at});
            }
        }
        const double left = printable().left();
        for (Placed& pl : placed) {
            if (pl.inst.deferred)
                pageDeferred = true;
            for (PreparedObject& o : pl.inst.objects) {
                o.rect.translate(left, pl.y);
                page.objects.append(std::move(o));
            }
        }
        placed.clear();
        // Taken before the page is appended, when the page count still equals the zero-based index
        // of this page.
        if (pageDeferred)
            deferredPages.insert(out->pageCount());
        out->appendPage(page);
        if (progress && !progress(out->pageCount()))
            throw ReportError(ReportError::Kind::Output, QStringLiteral("已取消。"));
    }

    void newPage()
    {
        finishPage(false);
        startPage();
    }

    void beginKeep()
    {
        // Kept blocks nest, and only the outermost one sets the start. A header inside a kept
        // group thus becomes part of the group's block.
        if (keepDepth++ == 0) {
            keepStart = placed.size();
            keepMoved = false;
        }
    }

    void endKeep()
    {
        if (keepDepth > 0)
            --keepDepth;
    }

    // Adds a band at the current position and breaks the page first if it would run into the
    // footer's space. Instances already in placed may go to the output or to a new index during
    // this call, so no index into placed survives it.
    void place(Instance&& inst)
    {
        if (y + inst.height > bodyBottom() + kEps) {
            if (keepDepth > 0 && !keepMoved && keepStart > bodyStart && keepStart <= placed.size()) {
                // The block does not fit: it goes over to the next page whole.
                std::vector<Instance> block;
                // With bodyStart 1, ten instances placed and keepStart 8, instances 8 and 9 move
                // over and the old page is finished with the first eight.
                for (size_t i = keepStart; i < placed.size(); ++i)
                    block.push_back(std::move(placed[i].inst));
                placed.resize(keepStart);
                finishPage(false); // the page totals without the block
                startPage(block);  // marks the block as moved
                for (Instance& b : block)
                    add(std::move(b));
                // Under the moved block the new band may still not fit. The block is then too long
                // for one page and breaks here.
                if (y + inst.height > bodyBottom() + kEps && bodyHasContent())
                    newPage();
            } else if (bodyHasContent()) {
                newPage();
            }
        }
        // A band higher than an empty body also ends up here and runs past the bottom, as another
        // page would offer no more room.
        add(std::move(inst));
    }

    // ------------------------------------------------------------ data

    void accumulate(int bandIndex, Instance& inst)
    {
        // Has to run while the dataset stands on the row, and before place(), which takes the
        // instance and its contributions away. As the callers build the row first, an aggregate
        // printed in the row itself does not include that row yet.
        for (size_t s = 0; s < aggSlots.size(); ++s) {
            Slot& slot = aggSlots[s];
            if (slot.targetBand != bandIndex)
                continue;
            const QVariant v = slot.rowCount ? QVariant() : slot.expr->evaluateAggregateArgument(slot.aggIndex, *this);
            if (slot.scope == Scope::Page)
                inst.contributions.emplace_back(int(s), v);
            else
                slot.acc.add(v, slot.rowCount);
        }
    }

    void resetGroupSlots(int level)
    {
        for (Slot& s : aggSlots)
            if (s.scope == Scope::Group && s.groupLevel == level)
                s.acc.reset();
    }

    QVariant groupKey(size_t level, int masterSource)
    {
        const Expression& c = groups[level].header->condition;
        if (c.isNull())
            return QVariant();
        // The condition is evaluated as if for a master row, so unqualified names find the
        // master's fields first. With peekRow set, the result is the key of the next row.
        const int saved = curSource;
        curSource = masterSource;
        QVariant v = c.evaluate(*this);
        curSource = saved;
        return v;
    }

    // Number of beginKeep() calls that headers have made and that releaseKeepWithNext() still has
    // to end.
    int pendingKeepWithNext = 0;

    // Opens the groups from the given level inwards for the row the cursor stands on; outer levels
    // stay open with their key and totals.
    void openGroups(size_t from, int masterSource)
    {
        for (size_t level = from; level < groups.size(); ++level) {
            OpenGroup& g = groups[level];
            const Band& b = *g.header->band;
            g.key = groupKey(level, masterSource);
            resetGroupSlots(int(level));
            // The break comes before beginKeep(), so the kept block starts on the new page and not
            // at the end of the old one.
            if (b.startNewPage && bodyHasContent())
                newPage();
            if (b.keepTogether)
                beginKeep();
            Instance h = build(*g.header, masterSource);
            h.groupHeader = int(level);
            // The copy has to be taken before place() moves the header away; startPage() uses it
            // to repeat the header without evaluating it again.
            g.headerCopy = h;
            g.open = true;
            // A header never stays alone at the bottom of a page.
            beginKeep();
            ++pendingKeepWithNext;
            place(std::move(h));
        }
    }

    void closeGroups(size_t from, int masterSource)
    {
        // Goes from the innermost level out to from: with three levels and from 1 it closes 2,
        // then 1. With from equal to the number of groups it does nothing.
        for (size_t level = groups.size(); level-- > from;) {
            OpenGroup& g = groups[level];
            for (const CompiledBand& cb : bands) {
                if (cb.band->kind == BandKind::GroupFooter && cb.groupLevel == int(level)) {
                    place(build(cb, masterSource));
                    break;
                }
            }
            // Only after the footer is built, as the footer prints these very totals.
            resetGroupSlots(int(level));
            if (g.header->band->keepTogether)
                endKeep();
            g.open = false;
        }
    }

    // Called once the master row is placed, so a run of headers and the first row below them form
    // one block. For later rows of the group the count is 0 and nothing happens.
    void releaseKeepWithNext()
    {
        while (pendingKeepWithNext > 0) {
            endKeep();
            --pendingKeepWithNext;
        }
    }

    void runDetail(const CompiledBand* detail)
    {
        if (!detail || detail->source < 0)
            return;
        ClientDataSet* ds = sources[size_t(detail->source)].ds;
        if (!ds)
            return;
        // Line numbers restart at 1 for the detail rows of each master row; the master's own count
        // is put back afterwards.
        qint64 savedLine = lineNo;
        lineNo = 0;
        auto row = [&] {
            ++lineNo;
            Instance inst = build(*detail, detail->source);
            accumulate(detail->index, inst);
            place(std::move(inst));
        };
        if (sources[size_t(detail->source)].currentOnly) {
            if (!ds->isEmpty())
                row();
        } else {
            // Prints whatever rows the dataset holds at this moment, from the first to the last.
            // Nothing here compares them with the master row.
            for (ds->first(); !ds->eof(); ds->next())
                row();
        }
        lineNo = savedLine;
    }

    void masterRow(const CompiledBand& master, const CompiledBand* detail)
    {
        ++lineNo;
        // Keeping together means the master row with its details, so without a detail band there
        // is nothing to hold.
        const bool keep = master.band->keepTogether && detail;
        if (keep)
            beginKeep();
        Instance inst = build(master, master.source);
        accumulate(master.index, inst);
        place(std::move(inst));
        releaseKeepWithNext();
        runDetail(detail);
        if (keep)
            endKeep();
    }

    void runData()
    {
        const CompiledBand* master = firstOf(BandKind::MasterData);
        if (!master)
            return;
        const CompiledBand* detail = nullptr;
        for (const CompiledBand& cb : bands)
            if (cb.band->kind == BandKind::DetailData && cb.index > master->index) {
                detail = &cb;
                break;
            }
        ClientDataSet* ds = master->source >= 0 ? sources[size_t(master->source)].ds : nullptr;
        if (!ds) {
            // No dataset named: the band prints once; a dataset named but
            // not bound has no rows.
            if (master->noData) {
                openGroups(0, -1);
                masterRow(*master, detail);
                closeGroups(0, -1);
            }
            return;
        }
        const bool currentOnly = sources[size_t(master->source)].currentOnly;
        // The one current row is printed as it stands and this cursor is not moved, which is why
        // run() saves no bookmark for such a source.
        if (currentOnly) {
            if (ds->isEmpty())
                return;
            openGroups(0, master->source);
            masterRow(*master, detail);
            closeGroups(0, master->source);
            return;
        }
        ds->first();
        if (ds->eof())
            return;
        openGroups(0, master->source);
        for (;;) {
            masterRow(*master, detail);
            // Which groups end after this row: look at the next row's keys
            // without moving, so footers still see the group's last row.
            const int next = ds->currentRow() + 1;
            // With 50 records loaded and the cursor on row 49, next is 50. That is the end only if
            // no packets are waiting; otherwise the remaining rows are fetched below, so that row
            // 50 can be read.
            const bool last = next >= ds->recordCount() && !ds->hasMorePackets();
            size_t closeFrom = groups.size();
            if (last) {
                closeFrom = 0;
            } else if (!groups.empty()) {
                if (next >= ds->recordCount())
                    ds->fetchAll();
                peekSource = master->source;
                peekRow = next;
                // The outermost level whose key changes closes with all levels inside it. From
                // keys (A, 1) to (B, 1) level 0 differs, so both close although the inner key is
                // the same.
                for (size_t level = 0; level < groups.size(); ++level) {
                    const QVariant k = groupKey(level, master->source);
                    // The null test is separate, so a null key starts a new group even where the
                    // comparison treats it as equal to some other value.
                    if (compareValues(k, groups[level].key) != 0 || k.isNull() != groups[level].key.isNull()) {
                        closeFrom = level;
                        break;
                    }
                }
                // Peeking has to be off before the footers are built, or they would show the
                // values of the next group's row.
                peekSource = -1;
                peekRow = -1;
            }
            closeGroups(closeFrom, master->source);
            if (last)
                break;
            ds->next();
            if (ds->eof())
                break;
            // Opened again only after the move, so that the new keys and headers are taken from
            // the first row of the new group.
            if (closeFrom < groups.size())
                openGroups(closeFrom, master->source);
        }
    }

    // ------------------------------------------------------------ run

    std::shared_ptr<PreparedReport> run()
    {
        compile();
        // Needed before the first page is started, as build() already adds pictures to it.
        out = std::make_shared<PreparedReport>();
        pageNo = 0;
        lineNo = 0;
        keepDepth = 0;
        pendingKeepWithNext = 0;
        deferredPages.clear();
        for (OpenGroup& g : groups)
            g.open = false;

        // Cursors go back where they were, also after a failure.
        struct Cursor {
            ClientDataSet* ds;
            ClientDataSet::Bookmark mark;
        };
        std::vector<Cursor> cursors;
        // Sources in another state, such as a pending edit, are left out, as are those printed for
        // their current row alone.
        for (const Source& s : sources)
            if (s.ds && !s.currentOnly && s.ds->state() == ClientDataSet::State::Browse) {
                cursors.push_back({s.ds, s.ds->bookmark()});
                s.ds->disableControls();
            }
        auto restore = [&] {
            for (const Cursor& c : cursors) {
                // The position is restored while controls are still disabled, so that attached
                // views follow the final row and not the way there. A mark of 0 stands for no
                // position to return to.
                if (c.mark != 0)
                    c.ds->gotoBookmark(c.mark);
                c.ds->enableControls();
            }
            cursors.clear();
        };
        try {
            startPage();
            runData();
            // The summary follows the last row in the normal flow, so it can start a page of its
            // own. It is built with no preferred source.
            if (const CompiledBand* s = firstOf(BandKind::ReportSummary))
                place(build(*s, -1));
            finishPage(true);
        } catch (const DataSetError& e) {
            // The cursors are put back before the error goes on to the caller, and a dataset error
            // is passed on as a ReportError of kind Output.
            restore();
            throw ReportError(ReportError::Kind::Output, QStringLiteral("读取报表数据出错：") + e.message());
        } catch (...) {
            restore();
            throw;
        }
        restore();

        // The page count is known now; pages read give it in place of the mark.
        if (!deferredPages.isEmpty())
            out->setLateText(kTotalPagesMark, QString::number(out->pageCount()));
        return out;
    }
};

ReportEngine::ReportEngine(const ReportDocument& document) : d(std::make_unique<Impl>(document)) {}
// Defined here and not in the class, because the unique_ptr needs the complete Impl to delete it.
ReportEngine::~ReportEngine() = default;

// Keeps pointers to the datasets, so these have to stay alive until prepare() has returned.
void ReportEngine::setSources(const QList<DataSource>& sources) { d->inputs = sources; }
void ReportEngine::setValueProvider(ValueProvider provider) { d->provider = std::move(provider); }
void ReportEngine::setProgress(std::function<bool(int)> progress) { d->progress = std::move(progress); }

// Compiles anew on each call, so sources, provider and progress set since the last call take
// effect.
std::shared_ptr<PreparedReport> ReportEngine::prepare() { return d->run(); }

} // namespace aq::report
