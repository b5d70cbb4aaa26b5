#pragma once
// Tasks, text blocks, letter salutations and mail rules of the sample mail office.

#include "tools/make-sample-installation/sample_installation.h"

namespace zbpv {

// Writes "Aufgaben.DB" and "BrAnrede.DB" into the data folder and "Texte.DB" and "MailRegeln.DB" into
// the mail folder of `inst`, and notes them in its table list.
void WriteSampleMailExtras(TSampleInstallation& inst, int scale, unsigned seed);

} // namespace zbpv
