#pragma once

namespace zbpv {

// The kinds of count the mail import reports, in this order.
enum class TImportCounter {
    imcUser,
    imcUserRight,
    imcMailTree,
    imcMailAccounts,
    imcMailRules,
    imcEMail,
    imcEMail2,
    imcBoilerplate,
    imcSalut,
    imcTask,
};

inline constexpr int kImportCounterCount = 10;

} // namespace zbpv
