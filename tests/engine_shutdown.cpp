// Linked into every test program: ends the Firebird client and the embedded engine with their threads
// once every test has run. The leak check at exit stops all threads of the process and was seen to crash
// on an engine thread that was just ending.

#include <gtest/gtest.h>

#include "dbaccess/fb_api.h"

namespace {

class TEngineShutdown : public ::testing::Environment {
public:
    void TearDown() override { zbpv::fb::ShutdownClient(); }
};

[[maybe_unused]] ::testing::Environment* const kEngineShutdown =
    ::testing::AddGlobalTestEnvironment(new TEngineShutdown);

} // namespace
