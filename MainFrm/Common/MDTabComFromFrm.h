#pragma once
// TMDTabComFromFrm: the master-detail dialog with a second list of lines on
// a second tab (cdsDetail2 in dxDBGrid2). Everything else is TMDComFrm's:
// the line actions work on the tab on show, printing hands the second
// lines to the templates as RMDBDataSet3, and the print drop-down lists
// the session company's templates besides the shared ones. The base checks
// and saves only the first lines; an heir saves the second ones itself,
// best by making them a detail of the master too, so they travel in the
// same apply.

#include "MainFrm/Common/MDComFrm.h"

class QTabWidget;

namespace aq {

class TMDTabComFromFrm : public TMDComFrm {
    Q_OBJECT
public:
    TMDTabComFromFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QTabWidget* RzPageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; ///< holds dxDBGrid1
    QWidget* TabSheet2 = nullptr; ///< holds dxDBGrid2
    DBGrid* dxDBGrid2 = nullptr;
    ClientDataSet* cdsDetail2 = nullptr;

    /// The second lines open with the first ones.
    void FDataSetAfterOpen() override;

protected:
    ClientDataSet* currentDetail() override;
    QString reportCompanySelector() const override { return QStringLiteral("All"); }
    PrintSources printSources() const override;
};

} // namespace aq
