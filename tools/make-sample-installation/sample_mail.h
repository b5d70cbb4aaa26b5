#pragma once
// The old mail office of the sample installation: users with rights, mail accounts and the five mail
// tables with a folder tree of awkward paths, all protected with one table password.

#include "tools/make-sample-installation/sample_installation.h"

namespace zbpv {

// Writes "VP-Benutzer.DB" into the data folder and "MailKonten.DB" and the mail tables into the mail
// folder of `inst`, and notes them in its table list.
void WriteSampleMailOffice(TSampleInstallation& inst, int scale, unsigned seed);

} // namespace zbpv
