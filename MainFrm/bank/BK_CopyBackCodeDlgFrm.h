#pragma once
// TBK_CopyBackCodeDlgFrm ("另存为..."): the target bank and company of a copy
// of layout rows or answer codes.

#include "MainFrm/Common/DlgComFrm.h"

class QComboBox;

namespace aq {

class TMainDM;

class TBK_CopyBackCodeDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    explicit TBK_CopyBackCodeDlgFrm(TMainDM& dm, QWidget* parent = nullptr);

    QComboBox* cmbBank = nullptr;    ///< "复制到目标银行": names shown, codes as values
    QComboBox* cmbCompany = nullptr; ///< "复制到目标公司": the caller's texts and values

    void addCompany(const QString& text, const QString& value);
    void selectCompany(const QString& value);
    void selectBank(const QString& code);
    QString bank() const;
    QString company() const;
};

} // namespace aq
