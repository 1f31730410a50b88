#pragma once
// The supply statistics windows, plain child windows of the main window:
// TRE_WaterCountFrm ("供水统计分析", the period's supply quantity grouped by
// one of ten keys, RE_WaterCount) and TRE_WaterYearCountFrm ("供水年度统计分析",
// one yearly item's monthly values, RE_WaterYearCount). Both show the rows
// (sItem, iCount) as a table, a pie chart and a bar chart, print the chart on
// the active page and save it as a picture (PNG or BMP). The grouping by
// company is offered to the head company only; a branch always counts its
// own company. Both stay open to every operator (their actions carry no
// function code); the server keeps each operator to its companies.

#include "MainFrm/customers/CountChartFrm.h"

class QSpinBox;

namespace aq {

class TRE_WaterCountFrm : public TCountChartFrm {
    Q_OBJECT
public:
    TRE_WaterCountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QSpinBox* edYear = nullptr;  ///< "年"
    QSpinBox* edMonth = nullptr; ///< "月"
    /// Counts by the key at that index (0..9).
    void Count(int key);
};

class TRE_WaterYearCountFrm : public TCountChartFrm {
    Q_OBJECT
public:
    TRE_WaterYearCountFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QSpinBox* edYear = nullptr; ///< "供水年份"
    /// The monthly values of the item `itemID` (its name `itemName`) over the year.
    void Count(const QString& itemID, const QString& itemName);
};

} // namespace aq
