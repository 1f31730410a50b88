#pragma once
// Small routines that windows of every subsystem call: workstation identity,
// literal and number formatting, list splitting and joining, captions, and
// the remembered login password (see Secrets.h for the key handling).
//
// All functions are free functions of namespace aq, reentrant, and never
// show a dialog.

#include "platform/common/Decimal.h"
#include "platform/common/Secrets.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace aq {

/** @return "1" for true, "0" for false: a literal that a stored procedure
 *  accepts unquoted as a Boolean argument. */
QString BoolToStr(bool value);

/** Money rounding.
 *  @param[in] value    the amount
 *  @param[in] decimals places to keep; 4 or more leaves the value as it is,
 *                      a negative count counts as 0
 *  @return the value rounded to that many places, halves away from zero. */
Decimal RoundPlus(Decimal value, int decimals);

/** For the few callers that hold a binary double (a ratio, a chart value),
 *  never for money. The value is rounded as its shortest decimal text, so
 *  1.005 gives 1.01 at two places; halves away from zero. decimals is
 *  clamped to 0..15; non-finite values and values of 1e15 or more come back
 *  unchanged. */
double RoundPlus(double value, int decimals);

/** @return text with "0" put in front up to width characters. Longer text
 *  comes back unchanged (never cut). Only mode 0 is defined; it is kept for
 *  callers that pass it. */
QString GetFormatStr(QStringView text, int width, int mode = 0);

/** A display format for numeric fields with that many decimals, in the
 *  pattern syntax of the client dataset's display formats: "0" is a digit
 *  always shown, "." the decimal point. 0 gives "0", 2 gives "0.00"; a
 *  negative count counts as 0. No thousands grouping. */
QString SetFloatFormat(int decimals);

/** Splits text at every separator into list (which is cleared first).
 *  Pieces are not trimmed; empty pieces between two separators are kept,
 *  but a separator at the very end gives no empty last piece. Empty text
 *  gives an empty list; an empty separator gives the whole text as one item. */
void SetStringToStrings(QStringView text, QStringView separator, QStringList& list);
/** The same, returning the list. */
QStringList SetStringToStrings(QStringView text, QStringView separator);

/** @return the items in order, each followed by the separator ("a;b;"). */
QString StrListToString(const QStringList& items, QStringView separator);

/** @return the caption without its hot-key marker: every single "&" goes,
 *  "&&" stays as a literal "&" ("保存(&S)" gives "保存(S)", "R&&D" "R&D"). */
QString ClearHotKey(QStringView caption);

/** One network interface as seen by the workstation-identity routines. */
struct NetInterfaceInfo {
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QString hardwareAddress; ///< "AA:BB:CC:DD:EE:FF", empty when none
    QList<QHostAddress> addresses;
};

/** The interfaces of this computer (QNetworkInterface). */
QList<NetInterfaceInfo> localInterfaces();

/** The interface that identifies the workstation: the first one that is up,
 *  not loopback and carries an IPv4 address; nullptr when there is none. */
const NetInterfaceInfo* workstationInterface(const QList<NetInterfaceInfo>& interfaces);

/** @return the MAC address of the workstation interface, as
 *  "AA:BB:CC:DD:EE:FF"; when that interface has none, the first non-zero
 *  hardware address of any non-loopback interface; empty when there is none. */
QString GetMACAddress();
/** The same choice over a given interface list (for tests). */
QString GetMACAddress(const QList<NetInterfaceInfo>& interfaces);

/** @param[in] host empty or "0" for this computer, else a host name or address
 *  @return for this computer the first non-loopback IPv4 address as text
 *  ("127.0.0.1" when the computer has none); for a named host its first IPv4
 *  address (a blocking name lookup), empty when it cannot be resolved. */
QString HostToIP(QStringView host = {});
/** This computer's address chosen from a given interface list (for tests). */
QString HostToIP(const QList<NetInterfaceInfo>& interfaces);

/** @return the workstation's computer (host) name. Despite its name it
 *  changes nothing. */
QString SetComputerName();

} // namespace aq
