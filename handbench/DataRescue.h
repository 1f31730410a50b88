#pragma once
// The handheld's data rescue: libhclink's worker copies the handheld's
// memory (and flash) into a map file the operator picks, and the window
// polls it on timer 13 into the progress bar. The map file is proposed as
// "Resuce" + machine number + ".map" in the PC folder; a machine number
// that is no plain file name is left out of the proposal.

#include <QString>

namespace hb {

class HandbenchLogic;

class DataRescue {
public:
    explicit DataRescue(HandbenchLogic& logic) : m_logic(logic) {}

    /// The rescue command: refused while a transfer runs.
    void start();
    /// Timer 13.
    void PollRescue();

    /// The proposed map file name for @p machineNumber.
    static QString proposedName(const QString& machineNumber);

private:
    void end();

    HandbenchLogic& m_logic;
};

} // namespace hb
