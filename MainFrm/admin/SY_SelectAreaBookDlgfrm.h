#pragma once
// TSY_SelectAreaBookDlgfrm: the data-rights company picker ("选择公司") of
// the operator editor. The caller sets PickedCompanies (codes each followed
// by ";") and OwnCompany, shows it and reads PickedCompanies back after OK:
// the ticked companies in list order. The operator's own company is never
// offered.

#include "MainFrm/Common/DlgComFrm.h"

class QAction;
class QGroupBox;
class QMenu;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TSY_SelectAreaBookDlgfrm : public TDlgComFrm {
    Q_OBJECT
public:
    TSY_SelectAreaBookDlgfrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QString PickedCompanies; ///< in and out
    QString OwnCompany;      ///< in

    QGroupBox* GroupBox1 = nullptr; ///< "请选要修改的区册"
    DBGrid* dxDBGrid1 = nullptr;
    ClientDataSet* cdsCompany = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* actSelectAll = nullptr; ///< "全选"
    QAction* actInvert = nullptr;    ///< "反选"
    QAction* actClear = nullptr;     ///< "全清"

    /// Loads the companies and ticks the picked ones (runs when first shown).
    void FormShow();
    /// "确认": the ticked codes into PickedCompanies, then OK.
    void BitBtn1Click();
    /// Ticks every row (all), inverts (invert) or clears (neither).
    void tickAll(bool value, bool invert);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
    bool m_shown = false;
};

} // namespace aq
