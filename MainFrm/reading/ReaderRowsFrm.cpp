/*
 * Builds the criteria strip above a list of reading rows and gives the heirs the steps they share:
 * choosing period, reader and book, loading rows and narrowing them to the ticked ones. The heir's
 * constructor creates the boxes, then FormShow fills readers and books from the cache files, so
 * addReaderBoxes must have run before the window is shown. The chosen reader filters m_range, and
 * the book box is refilled from what remains.
 */
#include "MainFrm/reading/ReaderRowsFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace aq {

// With Lines::One m_buttons is the same layout as m_criteria, so legend labels follow the criteria
// on one line. The strip goes to index 0 of Panel1's layout, which must already be a QVBoxLayout.
TReaderRowsFrm::TReaderRowsFrm(TMainDM& dm, MessageSeam& messages, Lines lines, const char* readerShows,
                               QWidget* parent)
    : TDlgQueryFrm(dm, messages, parent), m_readerShows(QString::fromLatin1(readerShows)) {
    m_bar = new QWidget(Panel1);
    m_criteria = new QHBoxLayout;
    if (lines == Lines::Two) {
        auto* both = new QVBoxLayout(m_bar);
        both->setContentsMargins(4, 2, 4, 2);
        m_buttons = new QHBoxLayout;
        both->addLayout(m_criteria);
        both->addLayout(m_buttons);
    } else {
        m_bar->setLayout(m_criteria);
        m_criteria->setContentsMargins(4, 2, 4, 2);
        m_buttons = m_criteria;
    }
    qobject_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, m_bar);
    m_readers = new ClientDataSet(this);
    m_range = new ClientDataSet(this);
}

void TReaderRowsFrm::addPeriodBoxes(int firstYear, int lastYear) {
    const CommonVar& v = m_dm.vars();
    const QDate today = v.LoginDate.isValid() ? v.LoginDate : QDate::currentDate();
    // The later of the period's year and today's year sets the upper limit. With period 202312 and
    // a login in January 2024, current is 2024, the range ends at 2025 and the box shows 2023.
    const int current = std::max(v.CurrPeriod / 100, today.year());
    seYear = new QSpinBox(m_bar);
    seYear->setObjectName(QStringLiteral("seYear"));
    // The range comes before the value, because a new QSpinBox ends at 99 and would cut a year
    // down to that.
    seYear->setRange(firstYear, lastYear > 0 ? lastYear : current + 1);
    seYear->setValue(v.CurrPeriod > 0 ? v.CurrPeriod / 100 : current);
    seMonth = new QSpinBox(m_bar);
    seMonth->setObjectName(QStringLiteral("seMonth"));
    seMonth->setRange(1, 12);
    seMonth->setValue(v.CurrPeriod > 0 ? v.CurrPeriod % 100 : today.month());
}

void TReaderRowsFrm::addReaderBoxes() {
    cbReader = new QComboBox(m_bar);
    cbReader->setObjectName(QStringLiteral("cbReader"));
    cbBook = new QComboBox(m_bar);
    cbBook->setObjectName(QStringLiteral("cbBook"));
    cbBook->installEventFilter(this);
    connect(cbReader, &QComboBox::currentIndexChanged, this, [this] { filterBooks(); });
}

void TReaderRowsFrm::addCriteria(std::initializer_list<std::pair<const char*, QWidget*>> boxes) {
    for (const auto& [label, box] : boxes) {
        m_criteria->addWidget(new QLabel(QString::fromUtf8(label), m_bar));
        m_criteria->addWidget(box);
    }
}

QPushButton* TReaderRowsFrm::addLegend(const char* text, const QColor& colour, std::function<void()> clicked) {
    auto* b = new QPushButton(QString::fromUtf8(text), m_bar);
    b->setFlat(true);
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 30);
    auto* square = new QLabel(m_bar);
    square->setFixedSize(14, 14);
    square->setStyleSheet(QStringLiteral("background: %1; border: 1px solid gray;").arg(colour.name()));
    connect(b, &QPushButton::clicked, this, std::move(clicked));
    m_buttons->addWidget(square);
    m_buttons->addWidget(b);
    return b;
}

void TReaderRowsFrm::FormShow() {
    TDlgQueryFrm::FormShow();
    const QString company = m_dm.vars().CurCompCode.trimmed();
    if (custfiles::loadCacheFile(m_dm, *m_readers, custfiles::cacheName("V_Recorder_", company)))
        custfiles::fillCodes(cbReader, *m_readers, QStringLiteral("suUserCode"), m_readerShows);
    custfiles::loadCacheFile(m_dm, *m_range, custfiles::cacheName("V_RE_Range_", company));
    // Filling the reader box may already have called filterBooks, but on the first show m_range
    // was still closed then and the call did nothing.
    filterBooks();
}

void TReaderRowsFrm::filterBooks() {
    if (!m_range->isActive())
        return;
    // Quotes are doubled so that a code such as A'1 stays one literal, 'A''1', in the filter.
    m_range->setFilter(QStringLiteral("suUserCode='%1'").arg(readerCode().replace(u'\'', QStringLiteral("''"))));
    m_range->setFiltered(true);
    custfiles::fillCodes(cbBook, *m_range, QStringLiteral("AreaBook"), QStringLiteral("AreaBook;BookName"));
}

bool TReaderRowsFrm::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed and still goes to the base, so the book box takes the focus as
    // usual.
    if (watched == cbBook && event->type() == QEvent::FocusIn)
        filterBooks();
    return TDlgQueryFrm::eventFilter(watched, event);
}

QString TReaderRowsFrm::readerCode() const { return cbReader->currentData().toString().trimmed(); }
QString TReaderRowsFrm::bookCode() const { return cbBook->currentData().toString().trimmed(); }
int TReaderRowsFrm::period() const { return seYear->value() * 100 + seMonth->value(); }

// On success the filter stays on, so that recNoList then returns the ticked rows alone; the caller
// has to lift it. A filter set before, such as a legend's, is replaced, and when no row is ticked
// the whole list shows again.
bool TReaderRowsFrm::filterTicked(const QString& noneText) {
    cdsDetail->checkBrowseMode();
    cdsDetail->setFilter(QStringLiteral("Selected =1"));
    cdsDetail->setFiltered(true);
    if (cdsDetail->recordCount() > 0)
        return true;
    ShowHint(m_msg, noneText);
    cdsDetail->setFiltered(false);
    return false;
}

QString TReaderRowsFrm::recNoList() const {
    QStringList out;
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        out << QString::number(cdsDetail->valueAt(r, rec).toLongLong());
    return out.join(u',');
}

// The call comes before the close, so a refused call leaves the old rows in place. The old filter
// is switched off so that it cannot hide new rows. The hourglass lives inside the try block and is
// gone before a handler shows its message.
void TReaderRowsFrm::openRows(const QString& procedure, const QVariantList& args) {
    try {
        parts::Hourglass cursor;
        const CallResult r = m_dm.connection().callProcedure(procedure, args);
        cdsDetail->close();
        cdsDetail->setFiltered(false);
        cdsDetail->openFromPacket(r.data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowSysError(m_msg, exceptionText(e));
    }
}

} // namespace aq
