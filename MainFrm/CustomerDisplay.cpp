/*
 * Drives the customer display over a serial port. open() translates the settings' codes into port
 * framing and records the result in vars.ScrOpened; show() sends the bytes built by showBytes()
 * and does nothing unless both that flag and the port are open; close() resets both. The code
 * translators and showBytes() are static and touch no port, so they can be used without a device.
 */
#include "MainFrm/CustomerDisplay.h"

#include "MainFrm/Common/CommonVar.h"

#include <QRegularExpression>
#include <QStringEncoder>

namespace aq {

CustomerDisplay::CustomerDisplay()
{
    m_port.setPortName(devicePath(QStringLiteral("COM1")));
    m_port.setBaudRate(1200);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
}

// " com3 " becomes /dev/ttyS2. COM0 has no predecessor and ends at /dev/ttyS0, as COM1 does.
QString CustomerDisplay::devicePath(const QString& port)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(port.trimmed());
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        return QStringLiteral("/dev/ttyS%1").arg(n > 0 ? n - 1 : 0);
    }
    return port.trimmed();
}

// Rates outside the list fall back to 9600; a setting of 4800, for instance, opens at 9600.
qint32 CustomerDisplay::baudRate(int setting)
{
    switch (setting) {
    case 19200: case 38400: case 57600: case 115200: case 128000: return setting;
    default: return 9600;
    }
}

QSerialPort::DataBits CustomerDisplay::dataBits(int code)
{
    switch (code) {
    case 0: return QSerialPort::Data5;
    case 1: return QSerialPort::Data6;
    case 2: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

QSerialPort::StopBits CustomerDisplay::stopBits(int code)
{
    switch (code) {
    case 0: return QSerialPort::OneStop;
    case 1: return QSerialPort::OneAndHalfStop;
    default: return QSerialPort::TwoStop;
    }
}

// Odd parity is the default branch, so it covers code 1 and unknown codes alike.
QSerialPort::Parity CustomerDisplay::parity(int code)
{
    switch (code) {
    case 0: return QSerialPort::NoParity;
    case 2: return QSerialPort::EvenParity;
    case 3: return QSerialPort::MarkParity;
    case 4: return QSerialPort::SpaceParity;
    default: return QSerialPort::OddParity;
    }
}

QSerialPort::FlowControl CustomerDisplay::flowControl(int code)
{
    switch (code) {
    case 0: return QSerialPort::HardwareControl;
    case 2: case 3: return QSerialPort::NoFlowControl;
    default: return QSerialPort::SoftwareControl;
    }
}

namespace {

// The first maxBytes bytes of the GBK form, never splitting a character.
QByteArray gbkCut(const QString& text, int maxBytes)
{
    QStringEncoder enc("GBK");
    QByteArray out;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is encoded as one piece, because half of it has no GBK form.
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QByteArray piece = enc.encode(QStringView(text).mid(i, len));
        // Tested before appending. With a limit of 18, one ASCII letter and eight two-byte
        // characters make 17 bytes; a ninth would make 19, so the result stays at 17.
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
        i += len;
    }
    return out;
}

} // namespace

QByteArray CustomerDisplay::showBytes(const QString& name, const QString& amount)
{
    QByteArray out;
    out += QByteArray::fromHex("1b40");
    out += QByteArray::fromHex("1b121f02");
    const QString amt = amount.trimmed();
    // Without an amount only the two opening sequences are sent, and the name is left out as well.
    if (amt.isEmpty())
        return out;
    out += '\x0c';
    // Only the name is cut to length; the amount goes out whole.
    out += gbkCut(name.trimmed(), 18);
    out += '\x0d';
    out += QByteArray::fromHex("1f240102");
    out += ' ';
    out += QByteArray::fromHex("a3a4");
    out += QStringEncoder("GBK").encode(amt);
    out += '\x0d';
    return out;
}

bool CustomerDisplay::open(CommonVar& vars, QString* error)
{
    vars.ScrOpened = false;
    if (m_port.isOpen())
        m_port.close();
    m_port.setPortName(devicePath(vars.ScrPort));
    // The callers evaluate errorString() before this runs, so closing the port cannot change the
    // reason reported.
    auto fail = [&](const QString& why) {
        if (m_port.isOpen())
            m_port.close();
        if (error)
            *error = why;
        return false;
    };
    if (!m_port.open(QIODevice::ReadWrite))
        return fail(m_port.errorString());
    // Applied to the open port, so a setting the device refuses shows up here. The chain stops at
    // the first refusal.
    if (!m_port.setBaudRate(baudRate(vars.ScrBaudRate)) || !m_port.setDataBits(dataBits(vars.ScrDataBits))
        || !m_port.setStopBits(stopBits(vars.ScrStopBits)) || !m_port.setParity(parity(vars.ScrParity))
        || !m_port.setFlowControl(flowControl(vars.ScrFlowControl)))
        return fail(m_port.errorString());
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(false);
    vars.ScrOpened = m_port.isOpen();
    return vars.ScrOpened;
}

void CustomerDisplay::show(const CommonVar& vars, const QString& name, const QString& amount)
{
    if (!vars.ScrOpened || !m_port.isOpen())
        return;
    m_port.write(showBytes(name, amount));
    // write() only queues the bytes. This pushes them out and can hold the caller for up to one
    // second.
    m_port.waitForBytesWritten(1000);
}

void CustomerDisplay::close(CommonVar& vars)
{
    if (vars.ScrOpened || m_port.isOpen())
        m_port.close();
    vars.ScrOpened = false;
}

} // namespace aq
