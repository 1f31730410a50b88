#pragma once
// CHandbenchApp: the start of Handbench. One copy per user (a later start
// hands over to the first and ends at once, silently), the dialog colours,
// libhclink bound through its ordinal table, then the main window as a
// modal dialog; the program ends when it closes.

class QApplication;

namespace hb {

class CHandbenchApp {
public:
    /// Runs the program on @p app; gives the exit code.
    static int run(QApplication& app);
};

} // namespace hb
