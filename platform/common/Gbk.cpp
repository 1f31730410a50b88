#include "platform/common/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace aq {

namespace {

// One code point of text (a surrogate pair counts as one) starting at i.
qsizetype codePointLength(QStringView text, qsizetype i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return 2;
    return 1;
}

// The GBK bytes of one code point; "?" when GBK has none.
QByteArray encodeOne(QStringView cp, bool& replaced) {
    if (cp.size() == 1 && cp[0].unicode() < 0x80)
        return QByteArray(1, char(cp[0].unicode()));
    // Opening a converter costs far more than converting one character.
    // The error flag sticks, so a converter that saw one is replaced.
    thread_local QStringEncoder enc("GBK", QStringEncoder::Flag::Stateless);
    QByteArray out = enc.encode(cp);
    if (enc.hasError() || out.isEmpty() || out.contains('?')) {
        if (enc.hasError())
            enc = QStringEncoder("GBK", QStringEncoder::Flag::Stateless);
        replaced = true;
        return QByteArray(1, '?');
    }
    return out;
}

} // namespace

QByteArray gbkEncode(QStringView text, bool* lossless) {
    bool replaced = false;
    QByteArray out;
    QStringEncoder enc("GBK", QStringEncoder::Flag::Stateless);
    if (enc.isValid()) {
        out = enc.encode(text);
        if (!enc.hasError()) {
            if (lossless)
                *lossless = true;
            return out;
        }
    }
    // Something did not convert: go character by character so each one is
    // replaced by exactly one "?" and nothing else shifts.
    out.clear();
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = codePointLength(text, i);
        out += encodeOne(text.mid(i, n), replaced);
        i += n;
    }
    if (lossless)
        *lossless = !replaced;
    return out;
}

QString gbkDecode(QByteArrayView bytes, bool* lossless) {
    // Find a lead byte cut off at the end: the decoder would swallow it.
    qsizetype i = 0;
    bool dangling = false;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x81 && b <= 0xfe) {
            if (i + 1 >= bytes.size()) {
                dangling = true;
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    const QByteArrayView body = dangling ? bytes.first(bytes.size() - 1) : bytes;
    QStringDecoder dec("GBK", QStringDecoder::Flag::Stateless);
    QString out = dec.decode(body);
    bool ok = !dec.hasError() && !dangling;
    if (dangling)
        out += QChar(QChar::ReplacementCharacter);
    if (lossless)
        *lossless = ok && !out.contains(QChar(QChar::ReplacementCharacter));
    return out;
}

qsizetype gbkWidth(QStringView text) {
    // Every replacement is one byte, so the encoded size is the width.
    return gbkEncode(text).size();
}

QByteArray gbkCut(QStringView text, qsizetype width, GbkPad pad, char padByte) {
    if (width < 0)
        width = 0;
    QByteArray out;
    out.reserve(width);
    bool replaced = false;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = codePointLength(text, i);
        const QByteArray one = encodeOne(text.mid(i, n), replaced);
        if (out.size() + one.size() > width)
            break;
        out += one;
        i += n;
    }
    if (out.size() < width) {
        if (pad == GbkPad::Right)
            out.append(QByteArray(width - out.size(), padByte));
        else if (pad == GbkPad::Left)
            out.prepend(QByteArray(width - out.size(), padByte));
    }
    return out;
}

QString gbkLeft(QStringView text, qsizetype width) {
    qsizetype used = 0;
    bool replaced = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype n = codePointLength(text, i);
        const qsizetype w = text[i].unicode() < 0x80 ? 1 : encodeOne(text.mid(i, n), replaced).size();
        if (used + w > width)
            break;
        used += w;
        i += n;
    }
    return text.first(i).toString();
}

} // namespace aq
