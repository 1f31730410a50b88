/*
 * Turns finished pages into byte blocks and back. appendPage() serializes a page and deflates it;
 * page() inflates the block, reads the objects and puts the late text in place of its mark. The
 * stream carries no field names, so writeStyle() with readStyle(), and serialize() with
 * deserialize(), must name the same fields in the same order and with the same widths. Pictures
 * are kept outside the pages, found again by the SHA-1 of their bytes and decoded on first
 * request.
 */
#include "platform/report/PreparedReport.h"

#include "platform/report/ReportError.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <zlib.h>

namespace aq::report {

namespace {

// Stands first in each serialized page, and deserialize() refuses any other number. Raise it when
// the field layout changes.
constexpr quint8 kPageVersion = 1;

[[noreturn]] void damagedPage()
{
    throw ReportError(ReportError::Kind::Format, QStringLiteral("预览页面数据已损坏。"));
}

void writeStyle(QDataStream& out, const ObjectStyle& s)
{
    // Alignment goes out as 32 bits and colours as packed RGBA, which keeps their alpha;
    // readStyle() unpacks them in the same order.
    out << s.font.family << s.font.size << s.font.bold << s.font.italic << s.font.underline << quint32(s.align)
        << s.wordWrap << s.frame.left << s.frame.top << s.frame.right << s.frame.bottom << s.frame.width
        << s.frame.color.rgba() << s.textColor.rgba() << s.fill.rgba() << s.lineWidth << s.lineColor.rgba();
}

void readStyle(QDataStream& in, ObjectStyle& s)
{
    quint32 align = 0;
    QRgb frame = 0, text = 0, fill = 0, line = 0;
    in >> s.font.family >> s.font.size >> s.font.bold >> s.font.italic >> s.font.underline >> align >> s.wordWrap
        >> s.frame.left >> s.frame.top >> s.frame.right >> s.frame.bottom >> s.frame.width >> frame >> text >> fill
        >> s.lineWidth >> line;
    s.align = Qt::Alignment(int(align));
    s.frame.color = QColor::fromRgba(frame);
    s.textColor = QColor::fromRgba(text);
    s.fill = QColor::fromRgba(fill);
    s.lineColor = QColor::fromRgba(line);
}

QByteArray serialize(const PreparedPage& page)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Both sides fix the same stream version, so the encoding of strings, sizes and doubles does
    // not depend on the Qt in use.
    out.setVersion(QDataStream::Qt_6_4);
    out << kPageVersion << page.size << qint32(page.objects.size());
    for (const PreparedObject& o : page.objects) {
        out << quint8(o.kind) << o.rect << o.text;
        writeStyle(out, o.style);
        out << qint32(o.picture) << o.keepAspect << qint32(o.barcodeType) << o.showText << o.checked << o.diagonalUp
            << o.clip << o.hasNumber << o.numberUnits;
    }
    return bytes;
}

PreparedPage deserialize(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint8 version = 0;
    qint32 count = 0;
    PreparedPage page;
    in >> version >> page.size >> count;
    // Checked before count is used. Reading past the end yields zeros, so an empty block fails on
    // its version as well.
    if (version != kPageVersion || count < 0 || in.status() != QDataStream::Ok)
        damagedPage();
    page.objects.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        PreparedObject o;
        quint8 kind = 0;
        qint32 picture = -1, barcode = 0;
        in >> kind >> o.rect >> o.text;
        readStyle(in, o.style);
        in >> picture >> o.keepAspect >> barcode >> o.showText >> o.checked >> o.diagonalUp >> o.clip >> o.hasNumber
            >> o.numberUnits;
        // RichText is the highest kind accepted. A kind numbered above it would be refused as
        // damage until this limit is raised.
        if (in.status() != QDataStream::Ok || kind > quint8(ObjectKind::RichText))
            damagedPage();
        o.kind = ObjectKind(kind);
        o.picture = picture;
        o.barcodeType = barcode;
        page.objects.append(std::move(o));
    }
    return page;
}

} // namespace

QByteArray deflateBlock(const QByteArray& data, int level)
{
    // compressBound() gives the worst case, so the buffer is large enough before compression.
    // compress2() then overwrites bound with the real length, which the resize below relies on.
    uLongf bound = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(bound) + 4, Qt::Uninitialized);
    const quint32 n = quint32(data.size());
    // Highest byte first: 1000 bytes is 0x000003E8 and is stored as 00 00 03 E8.
    out[0] = char(n >> 24);
    out[1] = char(n >> 16);
    out[2] = char(n >> 8);
    out[3] = char(n);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + 4), &bound, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), level)
        != Z_OK)
        throw ReportError(ReportError::Kind::Output, QStringLiteral("压缩预览页面失败。"));
    out.resize(qsizetype(bound) + 4);
    return out;
}

QByteArray inflateBlock(const QByteArray& block)
{
    if (block.size() < 4)
        damagedPage();
    // The casts to quint8 matter where char is signed: a byte such as E8 would otherwise widen to
    // a negative number and spoil the upper bits.
    const quint32 n = (quint32(quint8(block[0])) << 24) | (quint32(quint8(block[1])) << 16)
        | (quint32(quint8(block[2])) << 8) | quint32(quint8(block[3]));
    // A page never comes near this; a bigger claim is a damaged header.
    if (n > 512u * 1024u * 1024u)
        damagedPage();
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    // len goes in as the room available and comes back as the bytes produced. Fewer than the
    // header promised is damage too, although zlib reports success.
    uLongf len = n;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(block.constData() + 4),
                   uLong(block.size() - 4))
            != Z_OK
        || len != n)
        damagedPage();
    return out;
}

PreparedPage PreparedReport::page(int index) const
{
    // The index must be in range. The mark is replaced in the fresh copy only, so setLateText()
    // works for pages that were appended long before it.
    PreparedPage p = deserialize(inflateBlock(m_pages.at(index)));
    if (!m_lateMark.isEmpty())
        for (PreparedObject& o : p.objects)
            if (o.text.contains(m_lateMark))
                o.text.replace(m_lateMark, m_lateValue);
    return p;
}

void PreparedReport::appendPage(const PreparedPage& page)
{
    // Both lists grow together, so pageSize() can answer for the same index without inflating the
    // page.
    m_pages.append(deflateBlock(serialize(page)));
    m_sizes.append(page.size);
}

int PreparedReport::addPicture(const QByteArray& encoded)
{
    // Equal bytes give the same number, so a logo repeated on a thousand pages is stored once.
    const QByteArray key = QCryptographicHash::hash(encoded, QCryptographicHash::Sha1);
    const auto it = m_pictureIndex.constFind(key);
    if (it != m_pictureIndex.constEnd())
        return it.value();
    m_pictures.append(encoded);
    m_pictureIndex.insert(key, int(m_pictures.size()) - 1);
    return int(m_pictures.size()) - 1;
}

QImage PreparedReport::picture(int id) const
{
    if (id < 0 || id >= m_pictures.size())
        return QImage();
    // Although const, this fills the m_decoded cache, so threads sharing a report must take turns.
    // Bytes that cannot be decoded are cached as a null image and not tried again.
    auto it = m_decoded.find(id);
    if (it == m_decoded.end())
        it = m_decoded.insert(id, QImage::fromData(m_pictures.at(id)));
    return it.value();
}

qint64 PreparedReport::storedBytes() const
{
    // Counts the page blocks alone; the pictures in the pool are not included.
    qint64 n = 0;
    for (const QByteArray& p : m_pages)
        n += p.size();
    return n;
}

QStringList PreparedReport::pageTexts(int index) const
{
    PreparedPage p = page(index);
    std::stable_sort(p.objects.begin(), p.objects.end(), [](const PreparedObject& a, const PreparedObject& b) {
        if (std::abs(a.rect.top() - b.rect.top()) > 0.5)
            return a.rect.top() < b.rect.top();
        return a.rect.left() < b.rect.left();
    });
    QStringList out;
    // Barcode data and the HTML of rich text are left out. The sort worked on a private copy, so
    // the stored order of painting is unchanged.
    for (const PreparedObject& o : p.objects)
        if ((o.kind == ObjectKind::Text || o.kind == ObjectKind::Money) && !o.text.isEmpty())
            out << o.text;
    return out;
}

} // namespace aq::report
