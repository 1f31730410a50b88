#include "MainFrm/Common/DefaultTemplates.h"

#include "platform/common/BillKinds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/report/ReportError.h"

#include <QFile>

// The shipped templates are a resource of this static library: registered
// before the first look-up, whichever program links it.
static void initTemplateResources() { Q_INIT_RESOURCE(templates); }

namespace aq {

using report::Band;
using report::BandKind;
using report::ObjectKind;
using report::ReportDocument;
using report::ReportObject;

const QList<ShippedTemplate>& shippedTemplates()
{
    // Windows add their shipped templates here: form name, title (empty for
    // any), and the file in templates.qrc.
    static const QList<ShippedTemplate> list = [] {
        initTemplateResources();
        const QString form = bills::templateForm();
        auto t = [](const char* file) { return QStringLiteral(":/templates/") + QString::fromLatin1(file); };
        // The bill kinds: water invoices and receipts with their water and
        // sewage lines, the coded administrative bill, the other charges'
        // bills with their items, the advance receipt without a number.
        return QList<ShippedTemplate>{
            {form, bills::templateTitle(0), t("bill_water.rmf")},
            {form, bills::templateTitle(1), t("bill_water.rmf")},
            {form, bills::templateTitle(3), t("bill_advance.rmf")},
            {form, bills::templateTitle(4), t("bill_coded.rmf")},
            {form, bills::templateTitle(5), t("bill_general.rmf")},
            {form, bills::templateTitle(6), t("bill_general.rmf")},
            {form, bills::templateTitle(7), t("bill_general.rmf")},
        };
    }();
    return list;
}

namespace {

const QString kSource = QStringLiteral("RMDBDataSet1");

struct Column {
    QString name;
    QString label;
    FieldType type;
    bool hasFormat;
    double width;
};

bool isAmount(FieldType t) { return t == FieldType::Decimal || t == FieldType::Float; }

bool isNumber(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
    case FieldType::Decimal:
    case FieldType::Float:
        return true;
    default:
        return false;
    }
}

// Characters of a label (a CJK character is as wide as two Latin ones).
double labelWidth(const QString& s)
{
    double w = 0;
    for (const QChar c : s)
        w += c.unicode() >= 0x1100 ? 3.4 : 1.9;
    return w;
}

bool isTick(const QString& field) { return field.compare(QLatin1String("Selected"), Qt::CaseInsensitive) == 0; }

Column columnOf(const FieldInfo& f, const QString& caption)
{
    double w = 20;
    switch (f.def.type) {
    case FieldType::String:
    case FieldType::WideString:
        w = std::clamp(f.def.size * (f.def.type == FieldType::WideString ? 3.4 : 1.9), 12.0, 60.0);
        break;
    case FieldType::Memo: w = 60; break;
    case FieldType::Boolean: w = 12; break;
    case FieldType::Date: w = 22; break;
    case FieldType::DateTime: w = 34; break;
    case FieldType::Time: w = 18; break;
    case FieldType::Decimal:
    case FieldType::Float: w = 24; break;
    default: w = 16; break;
    }
    w = std::max(w, labelWidth(caption) + 2);
    return {f.def.name, caption, f.def.type, !f.displayFormat.isEmpty(), w};
}

QList<Column> columnsOf(const ClientDataSet* data, const QList<TemplateColumn>& shown = {})
{
    QList<Column> out;
    if (!data)
        return out;
    if (!shown.isEmpty()) {
        for (const TemplateColumn& c : shown) {
            const int i = data->fieldIndex(c.field);
            if (i < 0 || isTick(c.field) || data->fieldInfo(i).def.type == FieldType::Blob)
                continue;
            out.append(columnOf(data->fieldInfo(i), c.caption.isEmpty() ? data->fieldInfo(i).label() : c.caption));
        }
        return out;
    }
    for (int i = 0; i < data->fieldCount(); ++i) {
        const FieldInfo& f = data->fieldInfo(i);
        if (!f.visible || f.def.type == FieldType::Blob || isTick(f.def.name))
            continue;
        out.append(columnOf(f, f.label()));
    }
    return out;
}

QString fieldRef(const QString& name)
{
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_'))
            return QStringLiteral("[%1.\"%2\"]").arg(kSource, name);
    return QStringLiteral("[%1.%2]").arg(kSource, name);
}

/// What a value object prints: the field, a tick box as "是" or "否" as the
/// grid's export writes it.
QString valueRef(const Column& c)
{
    if (c.type != FieldType::Boolean || c.hasFormat)
        return fieldRef(c.name);
    return QStringLiteral("[IIF(%1, '是', '否')]").arg(fieldRef(c.name).mid(1).chopped(1));
}

ReportObject text(const QString& name, QRectF rect, const QString& t, Qt::Alignment align = Qt::AlignLeft,
                  double size = 9, bool bold = false)
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.rect = rect;
    o.text = t;
    o.style.font.size = size;
    o.style.font.bold = bold;
    o.style.align = align | Qt::AlignVCenter;
    return o;
}

Band band(BandKind kind, const QString& name, double height)
{
    Band b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    if (kind == BandKind::MasterData)
        b.dataSet = kSource;
    return b;
}

// The title lines both generic templates start with.
Band titleBand(double width)
{
    Band t = band(BandKind::ReportTitle, QStringLiteral("ReportTitle1"), 18);
    t.objects << text(QStringLiteral("Title"), QRectF(0, 0, width, 10), QStringLiteral("[报表标题]"), Qt::AlignHCenter, 15,
                      true);
    t.objects << text(QStringLiteral("Company"), QRectF(0, 11, width / 2, 6), QStringLiteral("[公司名称]"));
    t.objects << text(QStringLiteral("PrintDate"), QRectF(width / 2, 11, width / 2, 6),
                      QStringLiteral("打印日期：[FORMATDATETIME('yyyy-mm-dd', DATE)]"), Qt::AlignRight);
    return t;
}

} // namespace

QList<TemplateColumn> templateColumnsOf(const DBGrid& grid)
{
    QList<TemplateColumn> out;
    for (int col : grid.visibleColumns()) {
        const GridColumn& c = grid.column(col);
        if (c.visible && !isTick(c.fieldName))
            out.append({c.fieldName, grid.columnCaption(col)});
    }
    return out;
}

ReportDocument ListTemplate(const ClientDataSet* data, const QList<TemplateColumn>& columns)
{
    ReportDocument d;
    QList<Column> cols = columnsOf(data, columns);
    double total = 0;
    for (const Column& c : cols)
        total += c.width;
    // Upright when the columns fit, else across; then narrowed to fit.
    d.page.landscape = total > d.page.printable().width();
    const double width = d.page.printable().width();
    if (total > width)
        for (Column& c : cols)
            c.width = c.width * width / total;

    d.bands << titleBand(width);

    Band header = band(BandKind::PageHeader, QStringLiteral("PageHeader1"), 7);
    Band master = band(BandKind::MasterData, QStringLiteral("MasterData1"), 6);
    Band footer = band(BandKind::PageFooter, QStringLiteral("PageFooter1"), 13);
    Band summary = band(BandKind::ReportSummary, QStringLiteral("ReportSummary1"), 14);
    const bool amounts = std::any_of(cols.begin(), cols.end(), [](const Column& c) { return isAmount(c.type); });
    double x = 0;
    for (int i = 0; i < cols.size(); ++i) {
        const Column& c = cols[i];
        ReportObject h = text(QStringLiteral("Header%1").arg(i + 1), QRectF(x, 0, c.width, 7), c.label, Qt::AlignHCenter,
                              9, true);
        h.style.frame = report::FrameSpec::all();
        h.style.fill = QColor(230, 230, 230);
        h.stretch = true;
        header.objects << h;
        ReportObject v = text(QStringLiteral("Field%1").arg(i + 1), QRectF(x, 0, c.width, 6), valueRef(c),
                              isNumber(c.type) ? Qt::AlignRight : Qt::AlignLeft);
        v.style.frame = report::FrameSpec::all();
        v.stretch = true;
        if (isAmount(c.type) && !c.hasFormat)
            v.format = QStringLiteral("#,##0.00");
        master.objects << v;
        if (isAmount(c.type)) {
            ReportObject page = text(QStringLiteral("PageSum%1").arg(i + 1), QRectF(x, 0, c.width, 6),
                                     QStringLiteral("[SUM(%1)]").arg(fieldRef(c.name).mid(1).chopped(1)), Qt::AlignRight);
            page.format = QStringLiteral("#,##0.00");
            page.style.frame = report::FrameSpec::all();
            footer.objects << page;
            ReportObject sum = page;
            sum.name = QStringLiteral("Sum%1").arg(i + 1);
            sum.style.font.bold = true;
            summary.objects << sum;
        }
        x += c.width;
    }
    const double firstWidth = cols.isEmpty() ? 40 : cols.first().width;
    if (amounts) {
        // Totals under the amount columns; their label in the first column
        // when it is not an amount itself.
        if (!cols.isEmpty() && !isAmount(cols.first().type)) {
            footer.objects.prepend(text(QStringLiteral("PageSumLabel"), QRectF(0, 0, firstWidth, 6),
                                        QStringLiteral("本页小计"), Qt::AlignHCenter));
            summary.objects.prepend(text(QStringLiteral("SumLabel"), QRectF(0, 0, firstWidth, 6),
                                         QStringLiteral("合计"), Qt::AlignHCenter, 9, true));
        }
    }
    footer.objects << text(QStringLiteral("PageNo"), QRectF(0, 7, width, 6),
                           QStringLiteral("第[PAGE#]页 共[TOTALPAGES]页"), Qt::AlignHCenter);
    summary.objects << text(QStringLiteral("Count"), QRectF(0, 7, width / 2, 6), QStringLiteral("共 [COUNT()] 条"));
    summary.objects << text(QStringLiteral("Operator"), QRectF(width / 2, 7, width / 2, 6),
                            QStringLiteral("操作员：[操作员]"), Qt::AlignRight);
    if (!amounts) {
        footer.height = 7;
        footer.objects.last().rect.moveTop(0);
    }
    d.bands << header << master << footer << summary;
    return d;
}

ReportDocument RecordTemplate(const ClientDataSet* data)
{
    ReportDocument d;
    const double width = d.page.printable().width();
    d.bands << titleBand(width);
    const QList<Column> cols = columnsOf(data);
    // One line per field; two pairs a line when there are many fields.
    const int perLine = cols.size() > 20 ? 2 : 1;
    const double pairWidth = width / perLine;
    const double labelW = std::min(40.0, pairWidth * 0.35);
    constexpr double kLine = 7;
    Band master = band(BandKind::MasterData, QStringLiteral("MasterData1"), 0);
    for (int i = 0; i < cols.size(); ++i) {
        const double x = (i % perLine) * pairWidth;
        const double y = (i / perLine) * kLine;
        ReportObject l = text(QStringLiteral("Label%1").arg(i + 1), QRectF(x, y, labelW, kLine), cols[i].label,
                              Qt::AlignLeft, 9, true);
        l.style.frame = report::FrameSpec::all();
        l.style.fill = QColor(240, 240, 240);
        ReportObject v = text(QStringLiteral("Value%1").arg(i + 1), QRectF(x + labelW, y, pairWidth - labelW, kLine),
                              valueRef(cols[i]), Qt::AlignLeft);
        v.style.frame = report::FrameSpec::all();
        if (isAmount(cols[i].type) && !cols[i].hasFormat)
            v.format = QStringLiteral("#,##0.00");
        master.objects << l << v;
    }
    master.height = ((int(cols.size()) + perLine - 1) / perLine) * kLine;
    Band summary = band(BandKind::ReportSummary, QStringLiteral("ReportSummary1"), 10);
    summary.objects << text(QStringLiteral("Operator"), QRectF(0, 3, width, 7),
                            QStringLiteral("操作员：[操作员]"), Qt::AlignRight);
    d.bands << master << summary;
    return d;
}

ReportDocument DefaultTemplate(const QString& formName, const QString& title, TemplateKind kind,
                               const ClientDataSet* data, const QList<TemplateColumn>& columns)
{
    for (const ShippedTemplate& t : shippedTemplates()) {
        if (t.formName.compare(formName, Qt::CaseInsensitive) != 0
            || (!t.title.isEmpty() && t.title != title.trimmed()))
            continue;
        QFile f(t.resource);
        if (f.open(QIODevice::ReadOnly))
            return ReportDocument::fromBytes(f.readAll());
    }
    return kind == TemplateKind::Record ? RecordTemplate(data) : ListTemplate(data, columns);
}

} // namespace aq
