/*
 * Wraps a database generator together with a stored procedure of the same name that advances it by
 * a given step and returns the new value. Prepare looks both up in the system tables, creates
 * whichever is missing, and binds the procedure. EnsurePrepared repeats this whenever the
 * provider's active factory differs from the one recorded at preparation. NextValue hands out keys
 * from a block reserved by one procedure call and held in next_/last_, and Unprepare and SetValue
 * empty that block. Provider() drops the raw provider pointer once its lifetime token has expired.
 */
#include "dbaccess/sql_generator.h"

#include "support/ansi.h"
#include "support/errors.h"

namespace zbpv {

TSQLGenerator::TSQLGenerator(TKVDBProvider* provider, const std::string& name, bool canChange)
    : CanChange(canChange) {
    SetKVDBProvider(provider);
    SetGeneratorname(name);
}

void TSQLGenerator::SetGeneratorname(const std::string& name) {
    name_ = AnsiUpperCase(name);
    Unprepare();
}

void TSQLGenerator::SetKVDBProvider(TKVDBProvider* provider) {
    provider_ = provider;
    providerAlive_ = provider ? provider->LifetimeToken() : std::weak_ptr<const void>{};
    Unprepare();
}

void TSQLGenerator::Unprepare() {
    prepared_ = false;
    next_ = 1;
    last_ = 0;
    preparedFactory_ = nullptr;
    proc_.reset();
}

TKVDBProvider& TSQLGenerator::Provider() {
    // The weak token shows whether provider_ still points at a live provider; once it has expired
    // the pointer is cleared, and every later call throws.
    if (provider_ && providerAlive_.expired())
        provider_ = nullptr;
    if (!provider_)
        throw EDatabaseError("Dem Generator " + name_ + " ist kein Datenbankprovider zugeordnet.");
    return *provider_;
}

void TSQLGenerator::Prepare() {
    TKVDBProvider& prov = Provider();
    bool created = false;
    {
        auto q = prov.CreateQuery("select * from RDB$GENERATORS where RDB$GENERATOR_NAME=:genname", false);
        q->Params()[0].SetAsString(name_);
        q->DataSet().Open();
        q->DataSet().First();
        generatorExists_ = !q->DataSet().Eof();
        q->DataSet().Close();
        if (!generatorExists_) {
            prov.ExecSQL("create generator " + name_);
            created = true;
        }
        q->SetSQL("select * from RDB$PROCEDURES where RDB$PROCEDURE_NAME=:pname");
        q->Params()[0].SetAsString(name_);
        q->DataSet().Open();
        q->DataSet().First();
        procedureExists_ = !q->DataSet().Eof();
        q->DataSet().Close();
        if (!procedureExists_)
            prov.ExecSQL("create procedure " + name_ + "(schr integer) returns (id integer) as begin " +
                         "id=gen_id(" + name_ + ",:schr); end");
        if (!proc_)
            proc_ = prov.CreateStoredProc(name_);
        proc_->SetPrepared(true);
        prepared_ = true;
        // Recorded so EnsurePrepared can notice that the provider has switched factories.
        preparedFactory_ = prov.ActiveFactory();
    }
    // Runs only when this call created the generator, and only after the query above has been
    // released.
    if (created && AfterCreateGen)
        AfterCreateGen(*this);
}

void TSQLGenerator::EnsurePrepared() {
    TKVDBProvider& prov = Provider();
    if (prepared_ && prov.ActiveFactory() == preparedFactory_)
        return;
    Unprepare();
    Prepare();
}

std::int32_t TSQLGenerator::NextValue() {
    EnsurePrepared();
    // A key left in the current block costs no round trip.
    if (next_ <= last_)
        return static_cast<std::int32_t>(next_++);
    int block = KeyBlockSize;
    if (block <= 0) {
        TKVDBProviderFactory* f = Provider().ActiveFactory();
        // With KeyBlockSize at 0 or below, blocks are 100 keys over a remote connection, and 1
        // when embedded or when there is no active factory.
        block = f && f->Connection().IsRemote() ? kServerKeyBlock : 1;
    }
    proc_->Params()[0].SetAsInteger(block);
    proc_->Execute();
    const std::int64_t last = proc_->Params()[1].AsInteger();
    // Example: with block 100 the procedure moves the generator from 400 to 500 and returns 500.
    // The call returns 401, sets next_ to 402 and last_ to 500, and the next 99 calls return 402
    // to 500.
    next_ = last - block + 2;
    last_ = last;
    return static_cast<std::int32_t>(last - block + 1);
}

void TSQLGenerator::SetValue(std::int32_t value) {
    EnsurePrepared();
    // The check comes after EnsurePrepared, so preparing, and creating a missing generator,
    // happens even when the change is refused.
    if (!CanChange)
        throw Exception("Der Generator darf nicht geändert werden!");
    auto q = Provider().CreateQuery(
        "set generator " + name_ + " to " + std::to_string(std::int64_t(value) - 1), false);
    q->Execute();
    // Keys of an earlier block would come before `value`.
    next_ = 1;
    last_ = 0;
}

} // namespace zbpv
