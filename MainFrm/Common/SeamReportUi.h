/*
 * Passes the report library's dialogs, file choices, notices and questions on to the message seam
 * given at construction, and translates the answer of the three-way question back into the
 * library's own type.
 */
#pragma once
// The report windows' host questions answered through the program's
// message seam, so the preview and the designer run headless in tests.

#include "MainFrm/Common/MessageSeam.h"
#include "platform/report/ReportUi.h"

namespace aq {

class SeamReportUi : public report::ReportUi {
public:
    explicit SeamReportUi(MessageSeam& seam) : m_seam(seam) {}
    int execDialog(QDialog& dialog) override { return m_seam.execDialog(dialog); }
    QString getSaveFileName(const QString& title, const QString& folder, const QString& suggested,
                            const QString& filter) override
    {
        return m_seam.getSaveFileName(title, folder, suggested, filter, nullptr);
    }
    QString getOpenFileName(const QString& title, const QString& folder, const QString& filter) override
    {
        return m_seam.getOpenFileName(title, folder, filter);
    }
    void showInfo(const QString& text) override
    {
        m_seam.showMessage(QStringLiteral("系统提示"), text, MsgIcon::Information);
    }
    void showError(const QString& text) override
    {
        m_seam.showMessage(QStringLiteral("系统提示"), text, MsgIcon::Error);
    }
    // Only Yes and No are matched by name. Every other answer from the seam becomes Cancel, so an
    // unexpected value is never taken for consent or for a refusal.
    Answer askYesNoCancel(const QString& text) override
    {
        switch (m_seam.ask(QStringLiteral("系统提示"), text, MsgButtons::YesNoCancel, MsgIcon::Question)) {
        case MsgAnswer::Yes: return Answer::Yes;
        case MsgAnswer::No: return Answer::No;
        default: return Answer::Cancel;
        }
    }

private:
    // Held by reference and not owned, so the seam must outlive this object.
    MessageSeam& m_seam;
};

} // namespace aq
