/*
 * Holds a serial port open from construction until close, sending bytes on request and collecting
 * received ones by timer. Each poll that gets a byte extends the text and signals the whole of it,
 * not just the new piece.
 */
#include "handbench/ComTest.h"

#include "handbench/HclinkApi.h"

namespace hb {

ComTest::ComTest(const HclinkApi& api, quint16 port, quint32 rate, QObject* parent) : QObject(parent), m_api(api)
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ComTest::poll);
    m_api.ComInit(port, rate);
    m_open = true;
}

ComTest::~ComTest()
{
    close();
}

void ComTest::start()
{
    m_timer.start();
}

quint8 ComTest::valueByte(const QString& text)
{
    // As a C program reads a number: blanks, a sign, the leading digits.
    const QString t = text.left(200).trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    // Unsigned arithmetic wraps, so only the low byte counts: 300 gives 44, -1 gives 255, and text
    // without leading digits gives 0.
    quint32 value = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i)
        value = value * 10 + quint32(t[i].unicode() - u'0');
    return quint8(negative ? 0u - value : value);
}

void ComTest::send(const QString& valueText)
{
    const quint8 byte = valueByte(valueText);
    for (int i = 0; i < kSendCount; ++i)
        m_api.Send_Byte(byte);
}

void ComTest::poll()
{
    quint8 byte = 0;
    if (m_api.Receive_Byte(&byte) != 0)
        return;
    const QString piece = m_hex ? QStringLiteral("[%1]").arg(byte, 0, 16) : QString(QChar(byte));
    m_received = m_received.left(kKeptChars) + piece;
    emit receivedChanged(m_received);
}

void ComTest::close()
{
    m_timer.stop();
    // The destructor calls close again after a cancel; the flag keeps the port from being released
    // twice.
    if (m_open) {
        m_open = false;
        m_api.ComRelease();
    }
}

} // namespace hb
