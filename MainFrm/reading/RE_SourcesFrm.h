#pragma once
// TRE_SourcesFrm ("供水来源", 3006): the water supply sources of each company
// beside the company tree, with TRE_SourcesDlgFrm as their record dialog.
// A new source's code comes from the server (RE_GetSourceCode), once per
// company, so two operators adding at once get two codes; code and company
// are fixed once the source is saved.

#include "MainFrm/Common/TreeQueryFrm.h"
#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TRE_SourcesFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRE_SourcesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
    void dxDBTreeMasterClick();
    /// The fast search from a box (1 code, 2 name, 3 note) after Enter.
    void fastSearch(int box);
    /// The company of the chosen tree node (the session's before a click).
    QString nodeCompany() const { return m_company; }

private:
    QString m_company;
};

class TRE_SourcesDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TRE_SourcesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    /// The company of the list's tree node: new sources belong to it.
    QString DefaultCompany;
    QComboBox* CompCode = nullptr;

    void FormShow() override;

protected:
    void newRecord() override;
    void lockForEdit() override;

private:
    void companyChanged();
    bool m_loading = false;
};

} // namespace aq
