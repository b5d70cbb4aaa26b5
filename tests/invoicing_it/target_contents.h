// What a whole run left in a target database, as text that two runs can be compared by: keys and
// references replaced by the key's rank among all keys, times of the run itself by a mark.
#pragma once

#include "dbaccess/client_dataset.h"
#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "invoicing/import_run.h"
#include "invoicing/paradox_source.h"
#include "support/datetime.h"
#include "tests/support/quiet_run.h"
#include "tools/make-sample-installation/sample_installation.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zbpv::test {

// Runs a read-only query and returns each row as strings, with NULL as "<null>".
inline std::vector<std::vector<std::string>> Rows(TKVDBConnection& conn, const std::string& sql) {
    TKVClientDataSet ds(conn);
    ds.ReadOnly = true;
    ds.SetCommandText(sql);
    ds.Open();
    std::vector<std::vector<std::string>> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        rows.emplace_back();
        for (size_t i = 0; i < ds.FieldCount(); ++i)
            rows.back().push_back(ds.Fields(i).IsNull() ? "<null>" : ds.Fields(i).AsString());
    }
    return rows;
}

// Every table's rows as text, sorted: keys and references replaced by the key's rank among all keys
// of the database, times of the run itself by a mark.
inline std::map<std::string, std::vector<std::string>> Contents(TKVDBConnection& conn, TDateTime runStart) {
    std::vector<std::string> tables;
    // User tables only: not system, not views, persistent (relation type 0) and not external.
    for (auto& r : Rows(conn, "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where "
                              "coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null and "
                              "coalesce(RDB$RELATION_TYPE, 0) = 0 and RDB$EXTERNAL_FILE is null"))
        tables.push_back(r[0]);
    std::set<std::string> references; // "TABLE.COLUMN"
    // Collects each foreign-key column as TABLE.COLUMN through the segments of its index.
    for (auto& r : Rows(conn, "select trim(c.RDB$RELATION_NAME) || '.' || trim(s.RDB$FIELD_NAME) from "
                              "RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = "
                              "c.RDB$INDEX_NAME where c.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"))
        references.insert(r[0]);
    // keys gathers the LFDNR values of all tables. keyColumns flags, per table and in field order,
    // which columns are replaced by a rank.
    std::vector<std::int64_t> keys;
    std::map<std::string, std::vector<bool>> keyColumns;
    for (const std::string& t : tables) {
        TKVClientDataSet ds(conn);
        ds.SetTableName(t);
        // Opened only to read the field definitions, without fetching rows.
        ds.FetchRows = false;
        ds.Open();
        std::vector<bool>& isKey = keyColumns[t];
        for (const TFieldDef& d : ds.FieldDefs()) {
            // A column counts as a key when it is an integer and either its name contains LFDNR
            // (KUNDENLFDNR, for example) or it is a foreign-key column.
            bool integer = d.DataType == TFieldType::ftInteger || d.DataType == TFieldType::ftLargeint;
            isKey.push_back(integer && (d.Name.find("LFDNR") != std::string::npos ||
                                        references.count(t + "." + d.Name) > 0));
        }
        // Only LFDNR columns supply the values ranks are taken from.
        if (ds.FindField("LFDNR"))
            for (auto& r : Rows(conn, "select LFDNR from " + t))
                keys.push_back(std::stoll(r[0]));
    }
    // Sorted so rank can use lower_bound. For keys {5, 9, 12}, "9" becomes "#1", so runs whose
    // keys differ but keep the same order give the same text.
    std::sort(keys.begin(), keys.end());
    auto rank = [&](const std::string& v) {
        auto it = std::lower_bound(keys.begin(), keys.end(), std::stoll(v));
        // A key value found in no LFDNR column is shown as "unbekannt" with its value, so a
        // dangling reference still differs between runs.
        return it != keys.end() && *it == std::stoll(v) ? "#" + std::to_string(it - keys.begin())
                                                        : "unbekannt " + v;
    };
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& t : tables) {
        TKVClientDataSet ds(conn);
        ds.SetTableName(t);
        ds.Open();
        std::vector<std::string>& lines = out[t];
        const std::vector<bool>& isKey = keyColumns[t];
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::string line;
            for (size_t i = 0; i < ds.FieldCount(); ++i) {
                TField& f = ds.Fields(i);
                std::string v = f.IsNull() ? "<null>" : f.AsString();
                // "0" is left as it stands. Timestamps at or after runStart become "<jetzt>".
                if (!f.IsNull() && isKey[i] && v != "0")
                    v = rank(v);
                else if (!f.IsNull() && f.DataType() == TFieldType::ftTimeStamp && f.AsDateTime() >= runStart)
                    v = "<jetzt>";
                // Each row becomes NAME=value| for every column. Sorting afterwards makes the
                // comparison independent of fetch order.
                line += ds.FieldDefs()[i].Name + "=" + v + "|";
            }
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
    }
    return out;
}

// Migrates the invoicing data of `inst` into the database of `factory` (mail office left out); the
// number of refused rows.
inline size_t RunInvoicing(TKVDBProviderFactory& factory, int keyBlock, const TSampleInstallation& inst,
                           const std::filesystem::path& logFolder) {
    TKVDBProvider provider(&factory);
    TSQLGenerator lfdnr(&provider, "GEN_LFDNR", true);
    // The caller's keyBlock sets the generator's KeyBlockSize.
    lfdnr.KeyBlockSize = keyBlock;
    TProviderTarget target(provider, lfdnr);
    TParadoxOpener opener;
    TQuietRun ui;
    TRunSettings settings;
    settings.ImportSelection = 1;
    settings.DataPath = inst.DataFolder.string();
    settings.LogFolder = logFolder;
    TImportRun run(settings, target, opener, ui, ui);
    if (!run.Execute())
        return static_cast<size_t>(-1);
    return run.Report().RefusedCount();
}

} // namespace zbpv::test
