/*
 * Takes the user's place in the report windows: dialogs go to a handler, and file names and
 * answers are taken from the front of prepared lists. With nothing prepared, the reply is that of
 * a user who cancels.
 */
#pragma once
// A report host for tests: answers from a script, records every message.

#include "platform/report/ReportUi.h"

#include <QDialog>
#include <QStringList>
#include <functional>

namespace aq::report::test {

class ScriptedReportUi : public ReportUi {
public:
    std::function<int(QDialog&)> dialogHandler;
    QStringList fileNames;
    QList<Answer> answers;
    QStringList infos;
    QStringList errors;
    QStringList dialogs;

    int execDialog(QDialog& d) override
    {
        // Recorded before the handler runs, so a dialog is listed even when it is cancelled.
        dialogs << QString::fromLatin1(d.metaObject()->className());
        return dialogHandler ? dialogHandler(d) : QDialog::Rejected;
    }
    QString getSaveFileName(const QString&, const QString&, const QString&, const QString&) override
    {
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    QString getOpenFileName(const QString&, const QString&, const QString&) override
    {
        // Shares the list with the save dialog, so names must be queued in the order of the calls.
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    void showInfo(const QString& t) override { infos << t; }
    void showError(const QString& t) override { errors << t; }
    Answer askYesNoCancel(const QString& t) override
    {
        infos << t;
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
};

} // namespace aq::report::test
