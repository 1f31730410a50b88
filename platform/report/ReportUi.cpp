/*
 * Answers the report windows' questions with plain Qt dialogs, each one modal over the parent
 * widget given at construction, except a dialog passed in, which keeps its own parent.
 */
#include "platform/report/ReportUi.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace aq::report {

int QtReportUi::execDialog(QDialog& dialog) { return dialog.exec(); }

QString QtReportUi::getSaveFileName(const QString& title, const QString& folder, const QString& suggested,
                                    const QString& filter)
{
    // The suggested name goes into the folder: "/tmp" and "bill.pdf" give "/tmp/bill.pdf". Without
    // a folder the name stands alone, since a leading slash would point to the root.
    return QFileDialog::getSaveFileName(m_parent, title, folder.isEmpty() ? suggested : folder + u'/' + suggested,
                                        filter);
}

QString QtReportUi::getOpenFileName(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(m_parent, title, folder, filter);
}

void QtReportUi::showInfo(const QString& text)
{
    QMessageBox::information(m_parent, QStringLiteral("系统提示"), text);
}

void QtReportUi::showError(const QString& text)
{
    QMessageBox::critical(m_parent, QStringLiteral("系统提示"), text);
}

ReportUi::Answer QtReportUi::askYesNoCancel(const QString& text)
{
    switch (QMessageBox::question(m_parent, QStringLiteral("系统提示"), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Escape also lands here, because the box has a Cancel button.
    default: return Answer::Cancel;
    }
}

} // namespace aq::report
