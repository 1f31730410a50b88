#pragma once
// The filter language of the client dataset, as the windows write it:
//   Selected=1 and Audited=0
//   Novel =2 and CountTon >AvgTon * (110)/100
//   (Selected=1) and (Printed <>0) and ChargeID<>''
//   Name like '王%' or not (Addr is null) and BeginDate >= '2024-01-01'
// Comparisons = <> < > <= >=, like with % and _, is [not] null, in (...),
// and/or/not, parentheses, + - * / on numbers (exact for decimals), quoted
// strings with doubled quotes, numbers, true/false, dates as quoted text.
// Any comparison with a null value is false.

#include "platform/common/DataPacket.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace aq {

class FilterExpression {
public:
    struct FieldRef {
        int index = -1;
        FieldType type = FieldType::String;
    };
    /// Finds a field by name (case-insensitively); nullopt when there is none.
    using Resolver = std::function<std::optional<FieldRef>(const QString& name)>;
    /// The value of a field (by the index the resolver gave) in the row being tested.
    using ValueSource = std::function<QVariant(int index)>;

    FilterExpression();
    ~FilterExpression();
    FilterExpression(const FilterExpression&);
    FilterExpression& operator=(const FilterExpression&);

    /// Parses `text`. Empty or blank text gives an expression that matches
    /// every row. Throws DataSetError (Kind::Filter) naming the position of
    /// the fault for malformed text or an unknown field.
    static FilterExpression parse(const QString& text, const Resolver& resolver);

    bool isEmpty() const;
    bool matches(const ValueSource& values, bool caseInsensitive) const;

    struct Node;

private:
    std::shared_ptr<const Node> m_root;
};

/// SQL LIKE matching with % (any run) and _ (one character).
bool likeMatch(QStringView text, QStringView pattern, bool caseInsensitive);

} // namespace aq
