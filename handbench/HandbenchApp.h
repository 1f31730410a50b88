#pragma once
// CHandbenchApp: the start of Handbench. One copy per user (a later start
// hands over to the first and ends at once, silently), the dialog colours,
// libhclink bound through its ordinal table, then the main window as a
// modal dialog; the program ends when it closes.

namespace hb {

class CHandbenchApp {
public:
    /// Runs the program (a QApplication exists); gives the exit code.
    static int run();
};

} // namespace hb
