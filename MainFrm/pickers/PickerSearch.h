#pragma once
// What the pickers of customers, meters and operators search for, without
// widgets: the conditions of their quick searches, advanced searches and
// tree clicks (every typed or chosen value a bound value of a Condition,
// never statement text), the checks of the advanced-search criteria form and
// of a meter picked into the monitored-meter list.
//
// Quick and advanced searches match what the operator typed anywhere in the
// column (case-insensitively, the text taken literally); the quick searches
// of the customer and meter pickers are answered from the trigram indexes of
// the searched columns however many customers there are (docs/pickers.md).

#include "platform/common/Condition.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

namespace aq::pickers {

/// The statements the pickers open (platform/catalog/CustomersStatements.cpp).
inline QString customerStatement() { return QStringLiteral("Picker.customers"); }
inline QString meterStatement() { return QStringLiteral("Picker.meters"); }
inline QString meterFilesStatement() { return QStringLiteral("Picker.meterFiles"); }
inline QString operatorStatement() { return QStringLiteral("Picker.operators"); }
inline QString groupStatement() { return QStringLiteral("Picker.groups"); }

/// Node kinds of the area-and-book tree (AreaOrBook).
enum class NodeKind { Company = 0, Area = 1, Book = 2, RecycleBin = 3 };

/// Whose rows a search may list: an operator of a branch company only the
/// session company's, an operator of the head company every company's.
struct SearchScope {
    QString company;
    bool headCompany = false;
};

/// The session company's rows only (none for the head company), on `field`.
QList<Condition> scopeConditions(const SearchScope& scope, const QString& field);

/// The twenty-two criteria of the advanced-search form (TCustDlgFrm) as
/// values: index 1 to 22 in the form's order; texts trimmed, chosen keys as
/// texts, dates as QDate; a blank input is a null value.
struct CustCriteria {
    static constexpr int kCount = 22;
    std::array<bool, kCount + 1> checked{};
    std::array<QVariant, kCount + 1> value{};

    bool on(int n) const { return checked.at(size_t(n)); }
    QVariant at(int n) const { return value.at(size_t(n)); }
    QString text(int n) const { return value.at(size_t(n)).toString(); }
    /// The input holds nothing (blank text, no key chosen, no date).
    bool isBlank(int n) const;
    /// The first ticked criterion whose input is blank; 0 when there is none.
    int firstBlank() const;
    bool anyChecked() const;
    /// The message of a ticked criterion left blank ("请输入起始用户编号!", ...).
    static QString blankMessage(int n);
};

/// The message when OK finds no criterion ticked.
QString noCriterionMessage();

/// Contains / starts with / equals of a text, as the pickers use them.
Condition containsText(const QString& field, const QString& text);
Condition startsWithText(const QString& field, const QString& text);

// ---- customer picker (TCustQueryDlgFrm)

/** The quick search: for each non-empty box (number, name, address, phone,
 *  untrimmed) the column contains its text; with the scope. */
Condition customerQuick(const SearchScope& scope, const QString& number, const QString& name,
                        const QString& address, const QString& phone);
/// The advanced search over the customer criteria 1 to 8, with the scope.
Condition customerAdvanced(const SearchScope& scope, const CustCriteria& criteria);
/** A tree click: an area lists the customers of its books (AreaBook begins
 *  with the area's code and "-"), a book its own; other nodes list nothing. */
std::optional<Condition> customerTreeNode(int kind, const QString& code);

// ---- customer-and-meter picker (TMeterQueryDlg1Frm)

/** The quick search: meters with ReMove = meterReMove; the customer number
 *  equal to the first box, name and address containing the others. */
Condition meterQuick(const SearchScope& scope, int meterReMove, const QString& number, const QString& name,
                     const QString& address);
/// The advanced search over all 22 criteria with ReMove = meterReMove.
Condition meterAdvanced(const SearchScope& scope, int meterReMove, const CustCriteria& criteria);
/// A tree click: open accounts only, ReMove = meterReMove, the area's or the book's customers.
std::optional<Condition> meterTreeNode(int kind, const QString& code, int meterReMove);
/// Tree clicks and advanced searches list by customer and meter.
QList<OrderBy> meterOrder();

// ---- meter multi-picker (TMeterQueryDlgFrm)

/// The quick search over V_MeterFiles: number, name and address contain the boxes' texts.
Condition meterFilesQuick(const SearchScope& scope, const QString& meterNo, const QString& name,
                          const QString& address);
std::optional<Condition> meterFilesTreeNode(int kind, const QString& code);
/// Enter in the number box: the refusal of a text too short to search, or none.
std::optional<QString> meterNumberRefusal(const QString& text);
/** Why a meter cannot be taken into the monitored-meter list, checked in
 *  this order: another company than the session's, a closed account, a
 *  removed meter, a meter already monitored. None when it can. */
std::optional<QString> meterPickRefusal(const QString& sessionCompany, const QString& meterNo,
                                        const QString& company, bool closed, bool removed, bool monitored);

// ---- operator picker (TUsersQueryDlgFrm)

/// The quick search: code and name contain the boxes' texts, with the scope on the operator's company.
Condition operatorsQuick(const SearchScope& scope, const QString& code, const QString& name);
/// A group click: the group's operators (of every company).
Condition operatorsOfGroup(const QString& group);

/** Adds `value` trimmed unless it is already there; the picked lists of the
 *  operator picker name each operator once, whichever of its rows (one per
 *  group) was ticked. True when it was added. */
bool addPicked(QStringList& list, const QString& value);

} // namespace aq::pickers
