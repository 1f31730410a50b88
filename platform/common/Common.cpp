/*
 * Formats and rounds numbers, splits and joins lists, strips caption markers and works out this
 * computer's name, MAC and IPv4 address. The text routines depend only on their arguments. The
 * address routines choose over an interface list, taken fresh from localInterfaces when the caller
 * gives none. workstationInterface makes the choice for both GetMACAddress and HostToIP, so the
 * two describe the same adapter unless it lacks a usable hardware address. Nothing is cached, so a
 * change in the network can change the answers.
 */
#include "platform/common/Common.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace aq {

QString BoolToStr(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

Decimal RoundPlus(Decimal value, int decimals) {
    return value.rounded(decimals < 0 ? 0 : decimals);
}

double RoundPlus(double value, int decimals) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return value;
    if (decimals < 0)
        decimals = 0;
    if (decimals > 15)
        decimals = 15;
    // Round the shortest decimal text, not the binary value: 1.005 is stored
    // as 1.00499999..., but the caller typed (and means) 1.005.
    char buf[512];
    // Fixed notation is needed because the code below looks for a decimal point and knows no
    // exponent. The smallest doubles take well over 300 characters this way, hence the large
    // buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return value;
    std::string s(buf, res.ptr);
    // The sign is set aside so that rounding works on the magnitude; this makes halves go away
    // from zero, -1.005 to -1.01.
    bool neg = !s.empty() && s[0] == '-';
    if (neg)
        s.erase(0, 1);
    auto dot = s.find('.');
    std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // Nothing to cut off; this also guarantees that frac[decimals] below exists.
    if (int(frac.size()) <= decimals)
        return value;
    bool up = frac[decimals] >= '5';
    // Whole and kept decimals form one digit string, so a carry can cross the decimal point. For
    // 1.005 at two places, "100" becomes "101".
    std::string digits = whole + frac.substr(0, decimals);
    if (up) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        // The carry ran through every digit: 9.995 at two places turns "999" into "000", then
        // "1000", which reads as 10.00.
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    // The point is placed by counting from the right, so a digit added by the carry lands in the
    // whole part.
    std::string out = digits.substr(0, digits.size() - decimals);
    if (decimals > 0)
        out += '.' + digits.substr(digits.size() - decimals);
    double r = std::strtod(out.c_str(), nullptr);
    return neg ? -r : r;
}

QString GetFormatStr(QStringView text, int width, int /*mode*/) {
    // Also catches a zero or negative width, so the count of zeros below is positive.
    if (text.size() >= width)
        return text.toString();
    return QString(width - text.size(), QLatin1Char('0')) + text.toString();
}

QString SetFloatFormat(int decimals) {
    if (decimals <= 0)
        return QStringLiteral("0");
    return QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

void SetStringToStrings(QStringView text, QStringView separator, QStringList& list) {
    list.clear();
    if (text.isEmpty())
        return;
    if (separator.isEmpty()) {
        list.append(text.toString());
        return;
    }
    qsizetype from = 0;
    // A separator at the very end leaves from equal to the size and ends the loop, so "a;;b;"
    // gives "a", "" and "b".
    while (from < text.size()) {
        qsizetype at = text.indexOf(separator, from);
        if (at < 0) {
            list.append(text.mid(from).toString());
            return;
        }
        list.append(text.mid(from, at - from).toString());
        from = at + separator.size();
    }
}

QStringList SetStringToStrings(QStringView text, QStringView separator) {
    QStringList list;
    SetStringToStrings(text, separator, list);
    return list;
}

// The closing separator lets SetStringToStrings restore the list, even a last empty item: "a" and
// "" give "a;;". This holds while the separator is not empty and no item contains it.
QString StrListToString(const QStringList& items, QStringView separator) {
    QString out;
    for (const QString& item : items) {
        out += item;
        out += separator;
    }
    return out;
}

QString ClearHotKey(QStringView caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            // Both characters of a pair are consumed together, so "&&&S" gives "&S". The bounds
            // test lets a lone "&" at the end simply drop out.
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

QList<NetInterfaceInfo> localInterfaces() {
    QList<NetInterfaceInfo> out;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& ni : all) {
        NetInterfaceInfo info;
        info.name = ni.name();
        const auto flags = ni.flags();
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        info.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        info.hardwareAddress = ni.hardwareAddress();
        for (const QNetworkAddressEntry& e : ni.addressEntries())
            info.addresses.append(e.ip());
        out.append(info);
    }
    return out;
}

namespace {

// Returns a null address when nothing fits, which workstationInterface tests for.
QHostAddress firstIPv4(const QList<QHostAddress>& addresses) {
    for (const QHostAddress& a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a;
    }
    return {};
}

// An address made only of zeros and separators, such as "00:00:00:00:00:00", counts as none.
bool usableMac(const QString& mac) {
    if (mac.isEmpty())
        return false;
    for (QChar c : mac) {
        if (c != u'0' && c != u':' && c != u'-')
            return true;
    }
    return false;
}

} // namespace

// The result points into the caller's list and is valid only while that list lives unchanged.
const NetInterfaceInfo* workstationInterface(const QList<NetInterfaceInfo>& interfaces) {
    for (const NetInterfaceInfo& ni : interfaces) {
        if (ni.up && !ni.loopback && !firstIPv4(ni.addresses).isNull())
            return &ni;
    }
    return nullptr;
}

QString GetMACAddress(const QList<NetInterfaceInfo>& interfaces) {
    if (const NetInterfaceInfo* ni = workstationInterface(interfaces); ni && usableMac(ni->hardwareAddress))
        return ni->hardwareAddress.toUpper();
    // This second pass does not ask whether an interface is up, so a disconnected computer can
    // still report a hardware address.
    for (const NetInterfaceInfo& ni : interfaces) {
        if (!ni.loopback && usableMac(ni.hardwareAddress))
            return ni.hardwareAddress.toUpper();
    }
    return {};
}

QString GetMACAddress() {
    return GetMACAddress(localInterfaces());
}

QString HostToIP(const QList<NetInterfaceInfo>& interfaces) {
    if (const NetInterfaceInfo* ni = workstationInterface(interfaces))
        return firstIPv4(ni->addresses).toString();
    return QStringLiteral("127.0.0.1");
}

QString HostToIP(QStringView host) {
    if (host.isEmpty() || host == u"0")
        return HostToIP(localInterfaces());
    const QString name = host.toString();
    QHostAddress literal;
    // A literal address is answered without a lookup; an IPv6 one gives an empty string.
    if (literal.setAddress(name))
        return literal.protocol() == QAbstractSocket::IPv4Protocol ? literal.toString() : QString();
    const QHostInfo info = QHostInfo::fromName(name);
    // Loopback is not filtered out here, unlike for this computer's own address. A failed lookup
    // has no addresses and falls through to the empty result.
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    }
    return {};
}

QString SetComputerName() {
    return QSysInfo::machineHostName();
}

} // namespace aq
