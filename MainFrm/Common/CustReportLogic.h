#pragma once
// The rules of the custom report runner without its widgets: reading a
// report's definition and parameters, which input each parameter gets and
// with which entries and first value, turning the operator's inputs into
// typed values (checked here, so a value that is not what its type says
// never leaves the program), running the report on the server
// (RP_RunReport: the report's name and the typed values, bound there), and
// the result grid's footers. TRP_CustReportsFrm binds it to its widgets.

#include "platform/common/DataPacket.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

namespace aq {

class ClientDataSet;
class TMainDM;

/// A parameter's type as the catalogue names it.
enum class ReportParamType { Date, Number, Text, Bool };

/// The input a parameter is drawn with.
enum class ReportInput {
    List,    ///< drop-down list of entries
    Edit,    ///< edit box
    DateBox, ///< date box (yyyy-mm-dd)
    Radio,   ///< the frame itself: "否" / "是"
};

/// One parameter of a report, as V_RP_Params gives it.
struct ReportParam {
    int seq = 0;
    QString name;  ///< rpParamsName: the input's name
    QString title; ///< rpParamTitle
    QString defaultValue;
    ReportParamType type = ReportParamType::Text;
    bool select = false;   ///< pParamSelect
    QString formula;       ///< pParamFormula: "a;b;c" or a statement the server runs
    QString desc;
    bool required = false; ///< rpMustAValue

    ReportInput input() const;
    /// The type of a catalogue text ("日期型", "数值型", "字符型", "布尔型");
    /// anything else counts as text.
    static ReportParamType typeOf(const QString& text);
};

/// An entry of a drop-down list: the value sent and the text shown.
struct ReportListEntry {
    QString value;
    QString text;
    friend bool operator==(const ReportListEntry&, const ReportListEntry&) = default;
};

/// What the operator gave one input.
struct ReportInputValue {
    QString text;        ///< edit box, or the list's shown text
    int listIndex = -1;  ///< the chosen entry of a list
    QDate date;          ///< date box; invalid: empty
    bool yes = false;    ///< radio group: "是"
};

/// The footer a result column gets.
enum class ReportFooter { None, Count, DecimalSum, IntegerSum };

class CustReportLogic {
public:
    explicit CustReportLogic(TMainDM& dm);

    /** Reads the report's definition by name.
     *  @return false when there is none (the window says "该报表不存在！") */
    bool loadReport(const QString& name);
    const QString& name() const { return m_name; }
    qint64 recNo() const { return m_recNo; }
    const QString& typeText() const { return m_type; }
    const QString& description() const { return m_desc; }
    /// "RP_CustReportsFrm" + RecNo: templates and grid layouts are per report.
    QString formName() const;

    /// Reads the parameters in their order; false (message shown) on failure.
    bool loadParams();
    const QList<ReportParam>& params() const { return m_params; }
    /// The parameters as read (tests hand them in).
    void setParams(QList<ReportParam> params) { m_params = std::move(params); }

    /** The entries of a list parameter: the pieces of a formula holding
     *  ";", else the rows of its statement, which the server runs from the
     *  stored definition with the session's values (RP_GetParamList).
     *  @param[out] error the server's refusal, when there is one */
    QList<ReportListEntry> listEntries(const ReportParam& param, QString* error = nullptr) const;
    /// The list's statement reads the companies: it shows the session's.
    static bool listsCompanies(const ReportParam& param);
    /// An edit box whose title names a company shows the session's company.
    static bool namesCompany(const ReportParam& param);
    /// Operators outside the head company may not choose another company.
    bool companyLocked() const;
    /// The first entry to select: the session company's for a company list,
    /// else the one whose value or text is the default; -1 none.
    int initialEntry(const ReportParam& param, const QList<ReportListEntry>& entries) const;
    /// The first date of a date box: the default, else the business date.
    QDate initialDate(const ReportParam& param) const;
    /// The first text of an edit box: the session company for a company box, else the default.
    QString initialText(const ReportParam& param) const;

    /// The outcome of reading the inputs.
    struct Values {
        QVariantList values; ///< typed: Decimal, QDate, QString, int 0/1
        int failed = -1;     ///< the parameter whose input is wrong, -1 none
        QString message;     ///< what to tell the operator ("<title>参数不能为空！")
        bool ok() const { return failed < 0; }
    };
    /** The typed values of the inputs, one per parameter in order (the
     *  entries are those shown in the lists, by parameter).
     *  Empty optional numbers give -1, empty optional dates the business
     *  date; a number or date that is not one stops with a message. */
    Values collect(const QList<ReportInputValue>& inputs, const QList<QList<ReportListEntry>>& entries) const;

    /** Runs the report with the values and opens the result in the dataset.
     *  @param[out] error the server's reason on failure */
    bool run(const QVariantList& values, ClientDataSet& result, QString* error) const;

    /// The footer of a result column (the first column counts the rows).
    static ReportFooter footerFor(const FieldDef& field, bool firstColumn);
    static QString footerFormat(ReportFooter footer);

private:
    TMainDM& m_dm;
    QString m_name;
    qint64 m_recNo = 0;
    QString m_type;
    QString m_desc;
    QList<ReportParam> m_params;
};

} // namespace aq
