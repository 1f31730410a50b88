/*
 * Takes a PageSetup to start from and hands the edited one back by value through pageSetup(), so
 * the caller compares and stores the result itself, as ReportDesigner::pageSetup() does after
 * acceptance. The editors are public pointers that start out null.
 */
#pragma once
// The designer's page setup: paper, orientation and margins.

#include "platform/report/ReportDocument.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace aq::report {

class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(const PageSetup& setup, QWidget* parent = nullptr);
    PageSetup pageSetup() const;

    QComboBox* paper = nullptr;
    QDoubleSpinBox* paperWidth = nullptr;
    QDoubleSpinBox* paperHeight = nullptr;
    QRadioButton* portrait = nullptr;
    QRadioButton* landscape = nullptr;
    QDoubleSpinBox* marginLeft = nullptr;
    QDoubleSpinBox* marginTop = nullptr;
    QDoubleSpinBox* marginRight = nullptr;
    QDoubleSpinBox* marginBottom = nullptr;

private:
    void paperChosen(int index);
    void sizeEdited();
};

} // namespace aq::report
