#pragma once
// TSY_SelectCompanyDlgfrm: chooses the company an operator works in for the
// session, among the companies the operator may manage.

#include "MainFrm/Common/DlgComFrm.h"

class QGroupBox;
class QTableView;

namespace aq {

class ClientDataSet;
class DataSetModel;
class MessageSeam;
class TMainDM;

class TSY_SelectCompanyDlgfrm : public TDlgComFrm {
    Q_OBJECT
public:
    TSY_SelectCompanyDlgfrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// "own;other;...": the companies offered; empty offers every company.
    QString AllowedCompanies;

    QGroupBox* GroupBox1 = nullptr;
    QTableView* dxDBGrid3 = nullptr;
    ClientDataSet* cdsAreaBook = nullptr;

    /// Lists the companies (the show handler; runs on first show).
    void FormShow();
    /// The chosen row (empty when none).
    QString chosenCode() const;
    QString chosenName() const;
    /// Selects the row of a company code; false when it is not listed.
    bool selectCompany(const QString& code);

public slots:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool FormKeyDown(QKeyEvent* event) override;

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
    DataSetModel* m_model = nullptr;
    bool m_shown = false;
};

} // namespace aq
