/*
 * Adapts a Paradox table to the ISourceTable interface that the import steps read from.
 * TParadoxOpener::Open builds a TParadoxTable for a folder and file name, opens it, and hands
 * ownership to TParadoxSource. TParadoxSource describes every column once at construction and then
 * forwards navigation, range, index and key calls to the table. Column descriptions come from that
 * cached list, while values are read from the table's current record.
 */
#include "invoicing/paradox_source.h"

#include "dbaccess/paradox/paradox_table.h"

namespace zbpv {

namespace {

// Several Paradox types collapse into one kind: Short, Long and AutoInc become Integer, Currency
// and Number become Float, and both memo types become Memo. Any type not listed here falls through
// to Blob.
TDataKind KindOf(PxFieldType t) {
    switch (t) {
    case PxFieldType::Alpha:
        return TDataKind::Text;
    case PxFieldType::Date:
        return TDataKind::Date;
    case PxFieldType::Short:
    case PxFieldType::Long:
    case PxFieldType::AutoInc:
        return TDataKind::Integer;
    case PxFieldType::Currency:
    case PxFieldType::Number:
        return TDataKind::Float;
    case PxFieldType::BCD:
        return TDataKind::Decimal;
    case PxFieldType::Logical:
        return TDataKind::Boolean;
    case PxFieldType::Memo:
    case PxFieldType::FmtMemo:
        return TDataKind::Memo;
    case PxFieldType::Time:
        return TDataKind::Time;
    case PxFieldType::Timestamp:
        return TDataKind::DateTime;
    default:
        return TDataKind::Blob;
    }
}

class TParadoxSource : public ISourceTable {
public:
    // Reads the column list while the table is already open, so fields_[i] describes table field
    // i. Only Alpha columns carry their declared size; every other kind gets 0.
    explicit TParadoxSource(std::unique_ptr<TParadoxTable> t) : t_(std::move(t)) {
        for (int i = 0; i < t_->FieldCount(); ++i) {
            TParadoxField& f = t_->Fields(i);
            fields_.push_back(
                {f.FieldName(), KindOf(f.DataType()), f.DataType() == PxFieldType::Alpha ? f.Size() : 0});
        }
    }
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    // Bounds-checked through at(), so a bad index throws std::out_of_range, while Value passes its
    // index straight to the table.
    const TDataField& Field(int i) const override { return fields_.at(static_cast<size_t>(i)); }
    std::string DataSetName() const override { return t_->TableName(); }
    Variant Value(int i) const override { return t_->Fields(i).AsVariant(); }
    void First() override { t_->First(); }
    void Next() override { t_->Next(); }
    bool Eof() const override { return t_->Eof(); }
    int RecordCount() const override { return t_->RecordCount(); }
    bool FindKey(const std::vector<Variant>& key) override { return t_->FindKey(key); }
    void SetRange(const std::vector<Variant>& low, const std::vector<Variant>& high) override {
        t_->SetRange(low, high);
    }
    void CancelRange() override { t_->CancelRange(); }
    void SetIndexName(const std::string& name) override { t_->SetIndexName(name); }

private:
    std::unique_ptr<TParadoxTable> t_;
    std::vector<TDataField> fields_;
};

} // namespace

// The table is opened before it is wrapped, because the wrapper's constructor reads its field
// list.
std::unique_ptr<ISourceTable> TParadoxOpener::Open(const std::string& folder, const std::string& fileName) {
    auto t = std::make_unique<TParadoxTable>(folder, fileName);
    t->Open();
    return std::make_unique<TParadoxSource>(std::move(t));
}

} // namespace zbpv
