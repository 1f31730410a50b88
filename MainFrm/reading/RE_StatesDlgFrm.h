#pragma once
// TRE_StatesDlgFrm ("水表状态"): one state: code (only when added), name,
// handheld code and description. A new state starts with FixFlag 0. A
// handheld code that is a number is stored as that number ("01" as "1"):
// the upload compares handheld codes as integers, so two spellings of one
// number must not name two states (the server keeps them unique).

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TRE_StatesDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TRE_StatesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QLineEdit* htCodeEdit = nullptr;
    void actPostExecute() override;

protected:
    void newRecord() override;
};

/// The handheld code as stored: a number without leading zeros, other text trimmed.
QString normalizedHandheldCode(const QString& code);

} // namespace aq
