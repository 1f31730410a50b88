#pragma once
// TRE_PrintRecordDlgFrm ("抄表清单打印", 3025): the reading rows of a reader
// and period (RE_DatasPrint), all, unread or read, of one book or every
// book of the reader; the ticked rows print with the window's templates.
// The year box runs from 2006 to the year after the current one.

#include "MainFrm/reading/ReaderRowsFrm.h"

class QComboBox;

namespace aq {

class TRE_PrintRecordDlgFrm : public TReaderRowsFrm {
    Q_OBJECT
public:
    TRE_PrintRecordDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    /// Lists the rows of the chosen reader, period, book and state.
    void query();
    /// The state box's index of a text; -1 for any other text.
    static int stateIndex(const QString& text);

    QComboBox* cbState = nullptr;
    QPushButton* btnQuery = nullptr;
};

} // namespace aq
