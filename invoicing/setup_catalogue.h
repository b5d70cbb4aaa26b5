#pragma once
// What the settings step takes over from the old "Setup.DB"/"Setup2.DB": the number ranges with the
// generators they set, and the system-wide setting rows in the order they are written.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zbpv {

struct TNumberRange {
    const char* OldField;  // in "Setup.DB": the next number to be given out
    const char* Generator; // set so that this number is drawn next
};

enum class TSetupWay {
    Copy,         // the old field's value as text, from "Setup.DB" or else "Setup2.DB"
    BookingMode,  // upper-cased, "J" becomes "B"; the field must exist in "Setup.DB"
    CheckBLZ,     // "J" when "BLZPruefLaenge" read as a number is 1 or more, else "N"
    FibuAktiv,    // "TE" when "Bu_Aktiv" is exactly "J", else a copy of the old field
    DunningLevels // not a SETUP row: the five MAHNPARA rows are written at this point
};

struct TSetupEntry {
    const char* OldField; // nullptr for the dunning levels
    const char* NewKey;   // SETUP.SCHLUESSEL
    TSetupWay Way;
};

std::span<const TNumberRange> NumberRanges();
std::span<const TSetupEntry> SetupCatalogue();

// An old number as the settings hold it: trimmed, decimal or "0x" with hex digits, an optional sign;
// nothing when it is no number or does not fit 32 bits.
std::optional<int32_t> ReadNumberRange(std::string_view text);
// A booking-mode value: upper-cased, with "J" written as "B".
std::string BookingMode(std::string_view oldValue);

} // namespace zbpv
