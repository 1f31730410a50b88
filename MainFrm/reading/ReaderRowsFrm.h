#pragma once
// TReaderRowsFrm: the lists of a reader's reading rows (the entry grid, the
// abnormality approval, the reading list print, the payment notices). Above the grid a criteria
// strip on one line, or criteria over a line of buttons and legend labels;
// the reader box and the book box filled from the operator's cache files
// (V_Recorder_<company>, V_RE_Range_<company>), the books always those of
// the reader chosen (filtered when the reader changes and when the book box
// takes the focus); the period's year and month boxes. The heir creates its
// own boxes between these, in the order the focus goes through them, and
// lays them out with addCriteria.

#include "MainFrm/Common/DlgQueryFrm.h"

#include <QColor>
#include <functional>
#include <initializer_list>
#include <utility>

class QComboBox;
class QHBoxLayout;
class QSpinBox;

namespace aq {

class TReaderRowsFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    /// One line of criteria and buttons, or criteria over buttons.
    enum class Lines { One, Two };
    /// @param readerShows the reader box's columns ("suUserName;suUserCode").
    TReaderRowsFrm(TMainDM& dm, MessageSeam& messages, Lines lines, const char* readerShows, QWidget* parent);

    void FormShow() override;
    /// Limits the book list to the books of the chosen reader.
    void filterBooks();

    QSpinBox* seYear = nullptr;  ///< with addPeriodBoxes only
    QSpinBox* seMonth = nullptr; ///< with addPeriodBoxes only
    QComboBox* cbReader = nullptr;
    QComboBox* cbBook = nullptr;

protected:
    /// The year (firstYear to lastYear, 0: the year after the current one)
    /// and month boxes, at the session's period, else at the business date.
    void addPeriodBoxes(int firstYear, int lastYear = 0);
    /// The reader and book boxes.
    void addReaderBoxes();
    /// Each box behind its label on the criteria line.
    void addCriteria(std::initializer_list<std::pair<const char*, QWidget*>> boxes);
    /// A legend label: its colour's square and a flat button that calls `clicked`.
    QPushButton* addLegend(const char* text, const QColor& colour, std::function<void()> clicked);
    /// The chosen reader's code and book ("" for none).
    QString readerCode() const;
    QString bookCode() const;
    /// The chosen period (year * 100 + month), with addPeriodBoxes.
    int period() const;
    /// Filters the list to its ticked rows; none ticked: `noneText` shown
    /// and the filter taken off, false.
    bool filterTicked(const QString& noneText);
    /// The RecNo of every row the list shows, "1,2,3".
    QString recNoList() const;
    /// Reads the list from a reading procedure behind the hourglass; a
    /// refusal is shown, a lost connection goes on to the main window.
    void openRows(const QString& procedure, const QVariantList& args);

    QWidget* m_bar = nullptr;
    QHBoxLayout* m_criteria = nullptr;
    QHBoxLayout* m_buttons = nullptr; ///< the criteria line with Lines::One
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClientDataSet* m_readers = nullptr;
    ClientDataSet* m_range = nullptr;
    QString m_readerShows;
};

} // namespace aq
