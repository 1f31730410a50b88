#pragma once
// Opens the sanitation-fee windows from the main window's actions:
// CH_WSPrice (标准), CH_WSExport, CH_WSImport, CH_WSTotail (管理) and, once
// written, the held-back list and the waivers.

namespace aq {

class TMainFrm;

void registerSanitationWindows(TMainFrm& frame);

} // namespace aq
