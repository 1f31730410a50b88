#pragma once
// TCustDlgFrm ("高级查询"): the criteria form of the advanced searches of the
// customer and meter pickers and file browsers. Twenty-two criteria, each a
// check box and one input: eight of the customer (GroupBox1 "查询用户：")
// and fourteen of its meters (GroupBox2 "查询水表："). It builds no
// statement: its opener enables the groups it searches, shows it and on OK
// reads the criteria (criteria(), or the controls themselves).
//
// Leaving an input ticks its check box when the input holds something and
// unticks it when blank. OK refuses a ticked criterion left blank (the first
// one, with its message) and a form with nothing ticked.

#include "MainFrm/Common/DlgComFrm.h"
#include "MainFrm/pickers/PickerSearch.h"

#include <QDate>
#include <array>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;

namespace aq {

class ClientDataSet;
class LookupEdit;
class MessageSeam;
class TMainDM;

class TCustDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    explicit TCustDlgFrm(TMainDM& dm, QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr; ///< "查询用户：" criteria 1-8
    QGroupBox* GroupBox2 = nullptr; ///< "查询水表：" criteria 9-22
    QLabel* Label12 = nullptr;      ///< the footer line
    /// CheckBox1 to CheckBox22 (index 0 unused).
    std::array<QCheckBox*, pickers::CustCriteria::kCount + 1> CheckBox{};
    /// Edit1 to Edit10 (index 0 unused).
    std::array<QLineEdit*, 11> Edit{};
    /// dxLookupEdit1 to dxLookupEdit10 (index 0 unused).
    std::array<LookupEdit*, 11> dxLookupEdit{};
    QDateEdit* dxDateEdit1 = nullptr;
    QDateEdit* dxDateEdit2 = nullptr;
    /// The lists of dxLookupEdit1 to dxLookupEdit10, from the operator's cache files.
    std::array<ClientDataSet*, 11> lookups{};

    /// The criteria as the form holds them now.
    pickers::CustCriteria criteria() const;
    /// The input of criterion n (1 to 22).
    QWidget* input(int n) const;
    /// A date box's date; invalid while it is blank.
    static QDate dateOf(const QDateEdit* edit);
    static void setDate(QDateEdit* edit, const QDate& date);

    /// "确认": checks the criteria and closes with OK.
    void BitBtn1Click();
    /// Leaving criterion n's input: ticks or unticks its check box.
    void inputExit(int n);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void loadLookups();

    TMainDM& m_dm;
    MessageSeam& m_msg;
};

} // namespace aq
