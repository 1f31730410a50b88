#pragma once
// The rules of the system-parameter editor without its widgets: the
// customer-number mask, the meter-number rule check, which fields lock once
// customers exist, the pages and their function codes, and the limits of
// the numeric fields.

#include <QList>
#include <QString>
#include <QStringList>

namespace aq {

class TMainDM;

struct ParamLimit {
    const char* field;
    int min;
    int max;
};

class SY_ParamsLogic {
public:
    /** The edit mask of customer numbers. rule -1: none selected.
     *  Rule 1 company-area-book-order, 2 area-book-order, 3 book-order, 0 empty. */
    static QString custNoMask(int rule, int compLen, int areaLen, int booksLen, int recSeq);

    /// Meter rule 2 needs a meter sequence: false (and the rule goes back to 1) when MeterSeqLen <= 0.
    static bool meterRuleAllowed(int meterIdFmt, int meterSeqLen) {
        return meterIdFmt != 2 || meterSeqLen > 0;
    }
    static QString meterRuleMessage() {
        return QStringLiteral("选中“2：用户编号 + 水表序号(一户多表)”时，水表序号长度不能小于等于0!");
    }
    /// "平均值月数:" is enabled only while the comparison is the average.
    static bool compMonthEnabled(int reCompare) { return reCompare == 0; }

    /// The numbering fields that stay read-only once a customer file exists.
    static QStringList numberingFields();
    /// Whether any customer file exists (errors pass on to the caller).
    static bool CheckCustExist(TMainDM& dm);

    /// The pages in their order: caption and function code.
    struct Page {
        const char16_t* caption;
        int code;
        const char16_t* hint;
    };
    static const QList<Page>& pages();
    static constexpr int kNavigationCode = 1005001;
    static constexpr int kFuncCode = 1005;

    /// The integer fields with limits (the editor's spin boxes take them).
    static const QList<ParamLimit>& limits();
};

} // namespace aq
