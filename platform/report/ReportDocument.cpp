/*
 * Turns a report template into JSON bytes and back, and works out names and list positions for new
 * bands and objects. Writing goes top down, from document to band to object to style; reading
 * follows the same tree, with a Reader checking the type and range of values and throwing
 * ReportError on the first bad one, so a load yields a whole document or none. The two kind tables
 * are shared by both directions and by the lookups. Writers leave out many values equal to their
 * default and readers supply that same default for an absent key, so a default must be changed on
 * both sides together.
 */
#include "platform/report/ReportDocument.h"

#include "platform/report/ReportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace aq::report {

// FontSpec starts with this family, and readFont keeps it when a body's font names none, so
// changing it alters how such bodies look.
QString defaultFontFamily() { return QStringLiteral("Noto Sans CJK SC"); }

// In page coordinates, with landscape already applied by size(). The default 210 x 297 page with
// margins of 10 gives x 10, y 10, width 190, height 277. A document read by fromBytes has a
// positive width and height here, because margins that use up the page are refused there.
QRectF PageSetup::printable() const
{
    const QSizeF s = size();
    return QRectF(margins.left(), margins.top(), s.width() - margins.left() - margins.right(),
                  s.height() - margins.top() - margins.bottom());
}

namespace {

// Written by toBytes and compared exactly by fromBytes; with another value, bodies already stored
// would be refused as foreign.
const QString kFormat = QStringLiteral("aquabill-report");

// The key is stored in template bodies, so it must stay as it is once templates exist; the caption
// is display text and can change freely. Keys are handled as Latin-1, captions as UTF-8.
struct KindName {
    BandKind kind;
    const char* key;
    const char* caption;
};
const KindName kBandKinds[] = {
    {BandKind::ReportTitle, "ReportTitle", "报表标题"},   {BandKind::PageHeader, "PageHeader", "页眉"},
    {BandKind::GroupHeader, "GroupHeader", "分组页眉"},   {BandKind::MasterData, "MasterData", "主项数据"},
    {BandKind::DetailData, "DetailData", "明细数据"},     {BandKind::GroupFooter, "GroupFooter", "分组页脚"},
    {BandKind::PageFooter, "PageFooter", "页脚"},         {BandKind::ReportSummary, "ReportSummary", "报表合计"},
};

// The prefix starts generated object names and may differ from the stored key: a Text object is
// saved as "Text" but named "Memo1". A kind without a row here would be written with an empty key,
// which kindFromKey refuses on loading.
struct ObjectName {
    ObjectKind kind;
    const char* key;
    const char* prefix;
    const char* caption;
};
const ObjectName kObjectKinds[] = {
    {ObjectKind::Text, "Text", "Memo", "文本"},          {ObjectKind::Line, "Line", "Line", "线条"},
    {ObjectKind::Rect, "Rect", "Shape", "矩形"},         {ObjectKind::Picture, "Picture", "Picture", "图片"},
    {ObjectKind::Barcode, "Barcode", "Barcode", "条码"}, {ObjectKind::CheckBox, "CheckBox", "CheckBox", "复选框"},
    {ObjectKind::Diagonal, "Diagonal", "Diagonal", "斜线"}, {ObjectKind::Money, "Money", "Money", "大写金额"},
    {ObjectKind::RichText, "RichText", "RichText", "富文本"},
};

// Being noreturn lets Reader::fail promise the same, so functions such as kindFromKey can end in a
// failure without returning a value.
[[noreturn]] void damaged(const QString& detail)
{
    throw ReportError(ReportError::Kind::Format, QStringLiteral("样式内容已损坏，无法读取：") + detail);
}

// ---------------------------------------------------------------- writing

QString colorText(const QColor& c)
{
    // Opaque colours use the short form, red being "#ff0000". Any other alpha needs the
    // eight-digit form with alpha first: a transparent fill becomes "#00000000", while the short
    // form would turn it into "#000000" and load as solid black.
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

QJsonObject fontJson(const FontSpec& f)
{
    QJsonObject o{{QStringLiteral("family"), f.family}, {QStringLiteral("size"), f.size}};
    // The three style flags appear only when set; readFont takes an absent flag as false.
    if (f.bold)
        o.insert(QStringLiteral("bold"), true);
    if (f.italic)
        o.insert(QStringLiteral("italic"), true);
    if (f.underline)
        o.insert(QStringLiteral("underline"), true);
    return o;
}

// Tests single bits because the alignment value holds the horizontal and the vertical part
// together. A value with none of the tested bits is written as "left", which is also what
// readStyle assumes for an absent key.
QString hAlignText(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

// Vertical counterpart of hAlignText; here centring is the fallback, so AlignVCenter and a value
// with no vertical bit both become "middle".
QString vAlignText(Qt::Alignment a)
{
    if (a & Qt::AlignTop)
        return QStringLiteral("top");
    if (a & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("middle");
}

QJsonObject styleJson(const ObjectStyle& s)
{
    QJsonObject o{{QStringLiteral("font"), fontJson(s.font)},
                  {QStringLiteral("halign"), hAlignText(s.align)},
                  {QStringLiteral("valign"), vAlignText(s.align)},
                  {QStringLiteral("wordWrap"), s.wordWrap},
                  {QStringLiteral("textColor"), colorText(s.textColor)},
                  {QStringLiteral("fill"), colorText(s.fill)},
                  {QStringLiteral("lineWidth"), s.lineWidth},
                  {QStringLiteral("lineColor"), colorText(s.lineColor)}};
    // A frame without sides is left out altogether, so its width and colour are not kept and come
    // back as the defaults. With left and bottom set, sides is "lb".
    if (s.frame.any()) {
        QString sides;
        if (s.frame.left)
            sides += u'l';
        if (s.frame.top)
            sides += u't';
        if (s.frame.right)
            sides += u'r';
        if (s.frame.bottom)
            sides += u'b';
        o.insert(QStringLiteral("frame"), QJsonObject{{QStringLiteral("sides"), sides},
                                                      {QStringLiteral("width"), s.frame.width},
                                                      {QStringLiteral("color"), colorText(s.frame.color)}});
    }
    return o;
}

QJsonObject objectJson(const ReportObject& ob)
{
    QJsonObject o{{QStringLiteral("kind"), ReportDocument::kindKey(ob.kind)},
                  {QStringLiteral("name"), ob.name},
                  {QStringLiteral("x"), ob.rect.x()},
                  {QStringLiteral("y"), ob.rect.y()},
                  {QStringLiteral("w"), ob.rect.width()},
                  {QStringLiteral("h"), ob.rect.height()},
                  {QStringLiteral("style"), styleJson(ob.style)}};
    if (!ob.text.isEmpty())
        o.insert(QStringLiteral("text"), ob.text);
    if (!ob.format.isEmpty())
        o.insert(QStringLiteral("format"), ob.format);
    if (ob.stretch)
        o.insert(QStringLiteral("stretch"), true);
    // Only the fields that matter to the kind are stored. A value set on another kind, such as a
    // barcodeType on a Text object, is dropped on saving and loads as its default.
    switch (ob.kind) {
    case ObjectKind::Picture:
        // JSON has no binary type, so the image bytes travel as base64, which is pure ASCII and
        // passes through Latin-1 without loss.
        if (!ob.picture.isEmpty())
            o.insert(QStringLiteral("picture"), QString::fromLatin1(ob.picture.toBase64()));
        o.insert(QStringLiteral("keepAspect"), ob.keepAspect);
        break;
    case ObjectKind::Barcode:
        o.insert(QStringLiteral("barcodeType"), ob.barcodeType);
        o.insert(QStringLiteral("showText"), ob.showText);
        o.insert(QStringLiteral("keepAspect"), ob.keepAspect);
        break;
    case ObjectKind::Diagonal:
        o.insert(QStringLiteral("diagonalUp"), ob.diagonalUp);
        break;
    default:
        break;
    }
    return o;
}

QJsonObject bandJson(const Band& b)
{
    QJsonObject o{{QStringLiteral("kind"), ReportDocument::kindKey(b.kind)},
                  {QStringLiteral("name"), b.name},
                  {QStringLiteral("height"), b.height}};
    if (!b.dataSet.isEmpty())
        o.insert(QStringLiteral("dataSet"), b.dataSet);
    if (!b.condition.isEmpty())
        o.insert(QStringLiteral("condition"), b.condition);
    if (b.keepTogether)
        o.insert(QStringLiteral("keepTogether"), true);
    if (b.startNewPage)
        o.insert(QStringLiteral("startNewPage"), true);
    if (b.repeatOnEveryPage)
        o.insert(QStringLiteral("repeatOnEveryPage"), true);
    // These two flags default to true, unlike the ones above, so it is the false value that has to
    // be written.
    if (!b.printOnFirstPage)
        o.insert(QStringLiteral("printOnFirstPage"), false);
    if (!b.printOnLastPage)
        o.insert(QStringLiteral("printOnLastPage"), false);
    // An array keeps the objects in their list order, so a reload gives the same indexes. It is
    // written even when the band has no objects.
    QJsonArray objects;
    for (const ReportObject& ob : b.objects)
        objects.append(objectJson(ob));
    o.insert(QStringLiteral("objects"), objects);
    return o;
}

// ---------------------------------------------------------------- reading

// Reads one object of the body with checks; every failure names where.
class Reader {
public:
    explicit Reader(QString where) : m_where(std::move(where)) {}

    // An absent key gives the fallback, which is not range-checked; a key that is present must
    // hold a number from min to max, both included. JSON null counts as present and fails. The
    // finiteness test is needed because a NaN would pass both comparisons.
    double number(const QJsonObject& o, const char* key, double fallback, double min, double max) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < min || v.toDouble() > max)
            fail(QStringLiteral("%1 的 %2 不是有效的数值").arg(m_where, QLatin1String(key)));
        return v.toDouble();
    }
    // An absent key and an empty string look the same to the caller, which is why the writers can
    // omit empty texts.
    QString text(const QJsonObject& o, const char* key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return QString();
        if (!v.isString())
            fail(QStringLiteral("%1 的 %2 不是文本").arg(m_where, QLatin1String(key)));
        return v.toString();
    }
    bool flag(const QJsonObject& o, const char* key, bool fallback) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            fail(QStringLiteral("%1 的 %2 不是逻辑值").arg(m_where, QLatin1String(key)));
        return v.toBool();
    }
    // Accepts what QColor::fromString understands, colour names included, not just the forms
    // colorText writes. An absent or empty value gives the fallback.
    QColor color(const QJsonObject& o, const char* key, const QColor& fallback) const
    {
        const QString t = text(o, key);
        if (t.isEmpty())
            return fallback;
        const QColor c = QColor::fromString(t);
        if (!c.isValid())
            fail(QStringLiteral("%1 的颜色 %2 无效").arg(m_where, t));
        return c;
    }
    // An absent object becomes an empty one, so the caller can read its fields as usual and get
    // every fallback without a separate test.
    QJsonObject object(const QJsonObject& o, const char* key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return QJsonObject();
        if (!v.isObject())
            fail(QStringLiteral("%1 的 %2 格式不对").arg(m_where, QLatin1String(key)));
        return v.toObject();
    }
    QJsonArray array(const QJsonObject& o, const char* key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return QJsonArray();
        if (!v.isArray())
            fail(QStringLiteral("%1 的 %2 格式不对").arg(m_where, QLatin1String(key)));
        return v.toArray();
    }
    [[noreturn]] void fail(const QString& detail) const { damaged(detail); }

private:
    QString m_where;
};

// Upper limit in millimetres for page sides, band heights and object positions and sizes;
// positions may also reach the same distance below zero.
constexpr double kMaxMm = 5000;

FontSpec readFont(const Reader& r, const QJsonObject& o)
{
    FontSpec f;
    const QString family = r.text(o, "family");
    // Assigned only when given, so an empty family does not overwrite the default set by FontSpec.
    if (!family.isEmpty())
        f.family = family;
    f.size = r.number(o, "size", f.size, 1, 500);
    f.bold = r.flag(o, "bold", false);
    f.italic = r.flag(o, "italic", false);
    f.underline = r.flag(o, "underline", false);
    return f;
}

ObjectStyle readStyle(const Reader& r, const QJsonObject& o)
{
    ObjectStyle s;
    s.font = readFont(r, r.object(o, "font"));
    const QString h = r.text(o, "halign");
    const QString v = r.text(o, "valign");
    // Starts with no bits, then gains exactly one horizontal and one vertical flag from the two
    // chains below. Starting from ObjectStyle's default would leave its AlignLeft bit set beside,
    // for example, AlignRight.
    Qt::Alignment a;
    if (h.isEmpty() || h == QLatin1String("left"))
        a |= Qt::AlignLeft;
    else if (h == QLatin1String("center"))
        a |= Qt::AlignHCenter;
    else if (h == QLatin1String("right"))
        a |= Qt::AlignRight;
    else if (h == QLatin1String("justify"))
        a |= Qt::AlignJustify;
    else
        r.fail(QStringLiteral("水平对齐方式 %1 无效").arg(h));
    if (v.isEmpty() || v == QLatin1String("middle"))
        a |= Qt::AlignVCenter;
    else if (v == QLatin1String("top"))
        a |= Qt::AlignTop;
    else if (v == QLatin1String("bottom"))
        a |= Qt::AlignBottom;
    else
        r.fail(QStringLiteral("垂直对齐方式 %1 无效").arg(v));
    s.align = a;
    s.wordWrap = r.flag(o, "wordWrap", true);
    s.textColor = r.color(o, "textColor", Qt::black);
    s.fill = r.color(o, "fill", Qt::transparent);
    s.lineWidth = r.number(o, "lineWidth", s.lineWidth, 0, 50);
    s.lineColor = r.color(o, "lineColor", Qt::black);
    const QJsonObject frame = r.object(o, "frame");
    if (!frame.isEmpty()) {
        // The letters may come in any order and others are ignored. An object with a width but no
        // sides yields a frame that draws nowhere.
        const QString sides = r.text(frame, "sides");
        s.frame.left = sides.contains(u'l');
        s.frame.top = sides.contains(u't');
        s.frame.right = sides.contains(u'r');
        s.frame.bottom = sides.contains(u'b');
        s.frame.width = r.number(frame, "width", s.frame.width, 0, 50);
        s.frame.color = r.color(frame, "color", Qt::black);
    }
    return s;
}

// Works for both tables, as each row has a key and a kind. The comparison is case-sensitive, and a
// missing kind arrives as an empty string, matches no row and fails, so a kind is mandatory.
template <class Kind, class Table> Kind kindFromKey(const Reader& r, const Table& table, const QString& key)
{
    for (const auto& k : table)
        if (key == QLatin1String(k.key))
            return k.kind;
    r.fail(QStringLiteral("未知的类型 %1").arg(key));
}

ReportObject readObject(const QString& bandName, const QJsonObject& o)
{
    // The name is read leniently here just to label errors, since no Reader exists yet; a name
    // that is not a string gives an empty label and is then refused by the checked read below.
    const Reader r(QStringLiteral("栏 %1 的对象 %2").arg(bandName, o.value(QStringLiteral("name")).toString()));
    ReportObject ob;
    ob.kind = kindFromKey<ObjectKind>(r, kObjectKinds, r.text(o, "kind"));
    ob.name = r.text(o, "name");
    // Positions may be negative, sizes may not. A height of 0 is valid, as a horizontal line has
    // one.
    ob.rect = QRectF(r.number(o, "x", 0, -kMaxMm, kMaxMm), r.number(o, "y", 0, -kMaxMm, kMaxMm),
                     r.number(o, "w", 0, 0, kMaxMm), r.number(o, "h", 0, 0, kMaxMm));
    ob.text = r.text(o, "text");
    ob.format = r.text(o, "format");
    ob.stretch = r.flag(o, "stretch", false);
    ob.style = readStyle(r, r.object(o, "style"));
    const QString pic = r.text(o, "picture");
    if (!pic.isEmpty()) {
        // Strict decoding: one invalid character fails the load instead of being skipped, which
        // would give a corrupt image. A character outside Latin-1 becomes "?" in the conversion
        // and is caught the same way.
        const auto decoded = QByteArray::fromBase64Encoding(pic.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            r.fail(QStringLiteral("图片数据无效"));
        ob.picture = *decoded;
    }
    ob.keepAspect = r.flag(o, "keepAspect", true);
    // JSON numbers are doubles, so a fraction is cut off: 20.7 is read as 20.
    ob.barcodeType = int(r.number(o, "barcodeType", ob.barcodeType, 1, 1000));
    ob.showText = r.flag(o, "showText", true);
    ob.diagonalUp = r.flag(o, "diagonalUp", false);
    return ob;
}

// As in readObject, the name is first taken unchecked for the error label and then read again with
// its type checked.
Band readBand(const QJsonObject& o)
{
    const QString name = o.value(QStringLiteral("name")).toString();
    const Reader r(QStringLiteral("栏 %1").arg(name));
    Band b;
    b.kind = kindFromKey<BandKind>(r, kBandKinds, r.text(o, "kind"));
    b.name = r.text(o, "name");
    b.height = r.number(o, "height", b.height, 0, kMaxMm);
    b.dataSet = r.text(o, "dataSet");
    b.condition = r.text(o, "condition");
    b.keepTogether = r.flag(o, "keepTogether", false);
    b.startNewPage = r.flag(o, "startNewPage", false);
    b.repeatOnEveryPage = r.flag(o, "repeatOnEveryPage", false);
    b.printOnFirstPage = r.flag(o, "printOnFirstPage", true);
    b.printOnLastPage = r.flag(o, "printOnLastPage", true);
    for (const QJsonValue& v : r.array(o, "objects")) {
        if (!v.isObject())
            r.fail(QStringLiteral("栏 %1 的对象格式不对").arg(name));
        // The band's name is passed on so that an error inside an object can tell which band it
        // sits in.
        b.objects.append(readObject(name, v.toObject()));
    }
    return b;
}

// Brings a body of an earlier format version to the current one. Version 1
// is the first; later versions add their step here, so a template written by
// any build keeps loading.
QJsonObject upgrade(QJsonObject root, int version)
{
    Q_UNUSED(version);
    return root;
}

} // namespace

ReportDocument ReportDocument::fromBytes(const QByteArray& bytes)
{
    if (bytes.trimmed().isEmpty())
        throw ReportError(ReportError::Kind::Format, QStringLiteral("样式内容为空。"));
    QJsonParseError err{};
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &err);
    // Text that does not begin with a brace, including a valid JSON array, is reported as foreign.
    // Text that does begin with one can only get here through a parse error, so the offset and
    // message used below are meaningful.
    if (json.isNull() || !json.isObject()) {
        if (!bytes.trimmed().startsWith('{'))
            throw ReportError(ReportError::Kind::Format, QStringLiteral("不是本系统的报表样式，无法读取。"));
        damaged(QStringLiteral("第 %1 个字节处：%2").arg(err.offset).arg(err.errorString()));
    }
    QJsonObject root = json.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        throw ReportError(ReportError::Kind::Format, QStringLiteral("不是本系统的报表样式，无法读取。"));
    const QJsonValue v = root.value(QStringLiteral("version"));
    // A missing version is an error too, not taken as 1. The comparison with floor rejects
    // fractions such as 1.5.
    if (!v.isDouble() || v.toDouble() < 1 || v.toDouble() != std::floor(v.toDouble()))
        damaged(QStringLiteral("格式版本无效"));
    const int version = v.toInt();
    // Must come before the upgrade and the field reads: a newer layout could otherwise fail with a
    // misleading damage message, or load with parts silently lost.
    if (version > kFormatVersion)
        throw ReportError(ReportError::Kind::Format,
                          QStringLiteral("此样式由较新版本的程序保存（格式版本 %1），请升级程序后再使用。")
                              .arg(version));
    root = upgrade(root, version);

    ReportDocument doc;
    const Reader r(QStringLiteral("页面设置"));
    const QJsonObject page = r.object(root, "page");
    doc.page.width = r.number(page, "width", doc.page.width, 10, kMaxMm);
    doc.page.height = r.number(page, "height", doc.page.height, 10, kMaxMm);
    doc.page.landscape = r.flag(page, "landscape", false);
    const QJsonArray m = r.array(page, "margins");
    // No margins, or an empty list, keeps the default of 10 on each side. Otherwise there must be
    // exactly four values in the order left, top, right, bottom, the order toBytes writes.
    if (!m.isEmpty()) {
        if (m.size() != 4)
            r.fail(QStringLiteral("页边距格式不对"));
        double mm[4];
        for (int i = 0; i < 4; ++i) {
            if (!m.at(i).isDouble() || m.at(i).toDouble() < 0 || m.at(i).toDouble() > 1000)
                r.fail(QStringLiteral("页边距不是有效的数值"));
            mm[i] = m.at(i).toDouble();
        }
        doc.page.margins = QMarginsF(mm[0], mm[1], mm[2], mm[3]);
    }
    // Uses the page as printed, so it has to follow the landscape flag. Left 150 and right 100
    // make 250: too much for an upright width of 210, but fine in landscape, where it is 297. The
    // default margins are checked as well, so a page 10 mm wide without margins of its own is
    // refused.
    const QSizeF s = doc.page.size();
    if (doc.page.margins.left() + doc.page.margins.right() >= s.width()
        || doc.page.margins.top() + doc.page.margins.bottom() >= s.height())
        r.fail(QStringLiteral("页边距超出了纸张"));
    for (const QJsonValue& b : r.array(root, "bands")) {
        if (!b.isObject())
            r.fail(QStringLiteral("栏的格式不对"));
        doc.bands.append(readBand(b.toObject()));
    }
    return doc;
}

// Stamps the current format version, whatever version the document was loaded from. Keys that the
// readers do not know are not held in the document and so are not written back.
QByteArray ReportDocument::toBytes() const
{
    QJsonArray bandList;
    for (const Band& b : bands)
        bandList.append(bandJson(b));
    const QJsonObject root{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("version"), kFormatVersion},
        {QStringLiteral("page"),
         QJsonObject{{QStringLiteral("width"), page.width},
                     {QStringLiteral("height"), page.height},
                     {QStringLiteral("landscape"), page.landscape},
                     {QStringLiteral("margins"), QJsonArray{page.margins.left(), page.margins.top(),
                                                            page.margins.right(), page.margins.bottom()}}}},
        {QStringLiteral("bands"), bandList}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The first match wins when names repeat. The comparison is case-sensitive, and an empty name
// finds the first unnamed band.
int ReportDocument::bandIndex(const QString& name) const
{
    for (int i = 0; i < bands.size(); ++i)
        if (bands[i].name == name)
            return i;
    return -1;
}

int ReportDocument::firstBand(BandKind kind) const
{
    for (int i = 0; i < bands.size(); ++i)
        if (bands[i].kind == kind)
            return i;
    return -1;
}

// Tries numbers from 1 up and takes the first free one, so gaps are reused: with MasterData1 and
// MasterData3 present the result is MasterData2. Object names are not considered.
QString ReportDocument::uniqueBandName(BandKind kind) const
{
    const QString base = kindKey(kind);
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (bandIndex(name) < 0)
            return name;
    }
}

QString ReportDocument::uniqueObjectName(ObjectKind kind) const
{
    QString prefix;
    for (const auto& k : kObjectKinds)
        if (k.kind == kind)
            prefix = QLatin1String(k.prefix);
    // Collects the names of all bands first, as an object's name must be unique in the whole
    // document and not just in its band. The set also saves walking every object again for each
    // number tried.
    QSet<QString> used;
    for (const Band& b : bands)
        for (const ReportObject& o : b.objects)
            used.insert(o.name);
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!used.contains(name))
            return name;
    }
}

int ReportDocument::insertPosition(BandKind kind) const
{
    // The list's order: title, page header, group headers, master data,
    // detail data, group footers, page footer, summary. A new band goes after
    // the last band that must stand before it.
    auto rank = [](BandKind k) {
        switch (k) {
        case BandKind::ReportTitle: return 0;
        case BandKind::PageHeader: return 1;
        case BandKind::GroupHeader: return 2;
        case BandKind::MasterData: return 3;
        case BandKind::DetailData: return 4;
        case BandKind::GroupFooter: return 5;
        case BandKind::PageFooter: return 6;
        case BandKind::ReportSummary: return 7;
        }
        return 7;
    };
    // A new group is the innermost: its header goes after the other headers,
    // its footer right after the data bands, in front of the outer footers.
    const int limit = kind == BandKind::GroupFooter ? rank(BandKind::DetailData) : rank(kind);
    // Ends just behind the last band within the limit, or at 0 when there is none, so the result
    // is valid for an insert, the list's end included. Take GroupHeader, MasterData, GroupFooter,
    // PageFooter: a new GroupHeader gets 1, and a new GroupFooter, with its limit lowered to 4,
    // gets 2, in front of the existing footer. A plain rank of 5 would have given 3.
    int pos = 0;
    for (int i = 0; i < bands.size(); ++i)
        if (rank(bands[i].kind) <= limit)
            pos = i + 1;
    return pos;
}

// Gives the stored spelling, the reverse of kindFromKey; uniqueBandName also uses it as the start
// of new names.
QString ReportDocument::kindKey(BandKind kind)
{
    for (const auto& k : kBandKinds)
        if (k.kind == kind)
            return QLatin1String(k.key);
    return QString();
}

QString ReportDocument::kindKey(ObjectKind kind)
{
    for (const auto& k : kObjectKinds)
        if (k.kind == kind)
            return QLatin1String(k.key);
    return QString();
}

// Captions hold Chinese text as UTF-8, so they need fromUtf8; the Latin-1 conversion used for the
// keys would garble them.
QString ReportDocument::caption(BandKind kind)
{
    for (const auto& k : kBandKinds)
        if (k.kind == kind)
            return QString::fromUtf8(k.caption);
    return QString();
}

QString ReportDocument::caption(ObjectKind kind)
{
    for (const auto& k : kObjectKinds)
        if (k.kind == kind)
            return QString::fromUtf8(k.caption);
    return QString();
}

} // namespace aq::report
